#include "Platform/desktop/ForeignWindow.h"

#include "Platform/desktop/XRequests.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace Platform {
namespace {

Display* targetDisplay = nullptr;
Window target = 0;
bool errorSeen = false;    // an X error came since the target was last checked
bool targetGone = false;

// Xlib's own handler prints a dump and ends the process with status 1; an X error
// while drawing into someone else's window is nearly always that window gone, which
// the run loop checks once the frame is over.
int NoteXError(Display*, XErrorEvent*) {
  errorSeen = true;
  return 0;
}

// The connection is gone (the server ended): nothing more can be drawn or closed, and
// for a screensaver that is just the end of the run. Xlib ends the process if this returns.
int EndOnLostDisplay(Display*) { _exit(0); }

// Asked quietly: the window may be gone.
bool WindowAttributes(Display* display, Window window, XWindowAttributes* attributes) {
  return Quietly(display, [&] { return XGetWindowAttributes(display, window, attributes) != 0; });
}

bool IsWindow(Display* display, Window window) {
  XWindowAttributes attributes;
  return window != 0 && WindowAttributes(display, window, &attributes);
}

// A top-level window that says it stands for the root (__SWM_VROOT, as screensaver
// daemons and some desktops mark the window that covers the screen), or 0.
Window MarkedVirtualRoot(Display* display, Window root) {
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = WindowProperty(display, children[i], "__SWM_VROOT");
  if (children) XFree(children);
  return IsWindow(display, found) ? found : 0;
}

// The window the picture goes to: the one asked for, or for the root the virtual root.
Window TargetWindow(Display* display, bool root, unsigned long id) {
  if (!root) return static_cast<Window>(id);
  if (IsWindow(display, static_cast<Window>(id))) return static_cast<Window>(id);
  const Window realRoot = RootWindow(display, DefaultScreen(display));
  const Window marked = MarkedVirtualRoot(display, realRoot);
  return marked != 0 ? marked : realRoot;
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
  const Window window = TargetWindow(display, root, id);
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
  if (wrapped == nullptr) {
    *error = std::string("cannot draw in the X window: ") + SDL_GetError();
    return nullptr;
  }
  targetDisplay = display;
  target = window;
  errorSeen = targetGone = false;
  XSetErrorHandler(NoteXError);
  XSetIOErrorHandler(EndOnLostDisplay);
  return wrapped;
}

bool ForeignWindowGone() {
  if (targetGone || !errorSeen || targetDisplay == nullptr) return targetGone;
  XSync(targetDisplay, False);
  errorSeen = false;
  targetGone = !IsWindow(targetDisplay, target);
  return targetGone;
}

void SettleForeignWindow() {
  if (targetDisplay != nullptr) XSync(targetDisplay, False);
  targetDisplay = nullptr;
  target = 0;
}

}  // namespace Platform
