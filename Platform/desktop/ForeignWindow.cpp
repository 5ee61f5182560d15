#include "Platform/desktop/ForeignWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>

namespace Platform {
namespace {

int xError = 0;

int CatchXError(Display*, XErrorEvent* event) {
  xError = event->error_code;
  return 0;
}

// Xlib's own handler would end the process over a window that is gone: ask with ours.
bool WindowAttributes(Display* display, Window window, XWindowAttributes* attributes) {
  XSync(display, False);
  xError = 0;
  XErrorHandler previous = XSetErrorHandler(CatchXError);
  const Status got = XGetWindowAttributes(display, window, attributes);
  XSync(display, False);
  XSetErrorHandler(previous);
  return got != 0 && xError == 0;
}

}  // namespace

SDL_Window* OpenForeignWindow(SDL_Window* beside, bool root, unsigned long id, std::string* error) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(beside, &info) || info.subsystem != SDL_SYSWM_X11) {
    *error = "screensaver windows need an X display";
    return nullptr;
  }
  Display* display = info.info.x11.display;
  const Window window = root ? RootWindow(display, DefaultScreen(display)) : static_cast<Window>(id);
  XWindowAttributes attributes;
  if (!WindowAttributes(display, window, &attributes)) {
    char text[64];
    std::snprintf(text, sizeof text, "no X window 0x%lx to draw in", static_cast<unsigned long>(window));
    *error = text;
    return nullptr;
  }
  // Its owner's resizes come to SDL's connection as configure events.
  XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask);
  SDL_Window* wrapped = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
  if (wrapped == nullptr) *error = std::string("cannot draw in the X window: ") + SDL_GetError();
  return wrapped;
}

}  // namespace Platform
