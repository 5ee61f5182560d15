#include "Platform/desktop/Fullscreen.h"

#include "Platform/desktop/XRequests.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace Platform {
namespace {

// Where the window was before it took the screen itself.
struct Placement {
  bool saved = false;
  bool outOfManagersHands = false;  // override-redirect while fullscreen
  int x = 0, y = 0, width = 0, height = 0;
};
Placement windowed;

// A window manager that says it carries out _NET_WM_STATE_FULLSCREEN (its check window
// names itself, and the root lists the state among those supported).
bool ManagerDoesFullscreen(Display* display, Window root) {
  const Window check = WindowProperty(display, root, "_NET_SUPPORTING_WM_CHECK");
  if (check == 0 || WindowProperty(display, check, "_NET_SUPPORTING_WM_CHECK") != check) return false;
  const Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  bool found = false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM, &type,
                         &format, &items, &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < items && !found; ++i) found = atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

Window Parent(Display* display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

void SetOverrideRedirect(Display* display, Window window, bool on) {
  XSetWindowAttributes attributes;
  attributes.override_redirect = on ? True : False;
  XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
}

// A window manager's frame around the window: the window withdraws (the manager puts
// it back on the root, which may take it a moment) and comes back on its own.
void LeaveManager(Display* display, Window window, Window root) {
  XWithdrawWindow(display, window, DefaultScreen(display));
  XSync(display, False);
  for (int i = 0; i < 200 && Parent(display, window) != root; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SetOverrideRedirect(display, window, true);
  XMapWindow(display, window);
}

void TakeScreen(Display* display, Window window, Window root) {
  XWindowAttributes attributes, screen;
  Window child = 0;
  if (!XGetWindowAttributes(display, window, &attributes) || !XGetWindowAttributes(display, root, &screen)) return;
  if (!windowed.saved) {
    XTranslateCoordinates(display, window, root, 0, 0, &windowed.x, &windowed.y, &child);
    windowed.width = attributes.width;
    windowed.height = attributes.height;
    windowed.saved = true;
  }
  if (Parent(display, window) != root) {
    LeaveManager(display, window, root);
    windowed.outOfManagersHands = true;
  }
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(screen.width), static_cast<unsigned>(screen.height));
  XRaiseWindow(display, window);
  XSync(display, False);
  // Out of the manager's hands the keys come only with the focus given.
  if (windowed.outOfManagersHands)
    Quietly(display, [&] { return XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime) != 0; });
}

void GiveScreenBack(Display* display, Window window) {
  if (!windowed.saved) return;
  if (windowed.outOfManagersHands) {
    XUnmapWindow(display, window);
    SetOverrideRedirect(display, window, false);
    XMapWindow(display, window);
    windowed.outOfManagersHands = false;
  }
  XMoveResizeWindow(display, window, windowed.x, windowed.y, static_cast<unsigned>(windowed.width),
                    static_cast<unsigned>(windowed.height));
  XSync(display, False);
  windowed.saved = false;
}

// Taking the window out of a manager's hands unmaps and maps it again: no minimising.
int DropOwnVisibilityEvents(void* window, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT || event->window.windowID != SDL_GetWindowID(static_cast<SDL_Window*>(window)))
    return 1;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      return 0;
    default:
      return 1;
  }
}

}  // namespace

void SetFullscreen(SDL_Window* window, bool full) {
  SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window own = info.info.x11.window;
  const Window root = RootWindow(display, DefaultScreen(display));
  if (ManagerDoesFullscreen(display, root)) return;
  if (full)
    TakeScreen(display, own, root);
  else
    GiveScreenBack(display, own);
  SDL_PumpEvents();
  SDL_FilterEvents(DropOwnVisibilityEvents, window);
}

}  // namespace Platform
