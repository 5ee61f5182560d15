// X requests that may fail for reasons outside the show (a window of someone else's
// gone, a window manager that went away) asked without Xlib's own error handler,
// which would print a dump and end the process.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Platform {

namespace XRequestsDetail {
inline int lastError = 0;
inline int NoteError(Display*, XErrorEvent* event) {
  lastError = event->error_code;
  return 0;
}
}  // namespace XRequestsDetail

// Runs `requests` (X calls on `display`) to completion; false when one of them failed.
// Errors of earlier requests still go to the handler that was in place.
template <typename Requests>
bool Quietly(Display* display, Requests requests) {
  XSync(display, False);
  XRequestsDetail::lastError = 0;
  const XErrorHandler previous = XSetErrorHandler(XRequestsDetail::NoteError);
  const bool done = requests();
  XSync(display, False);
  XSetErrorHandler(previous);
  return done && XRequestsDetail::lastError == 0;
}

// The window's WINDOW-typed property `name` (one window id), or 0.
inline Window WindowProperty(Display* display, Window window, const char* name) {
  Window value = 0;
  Quietly(display, [&] {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_WINDOW,
                                       &type, &format, &items, &after, &data);
    if (got == Success && type == XA_WINDOW && format == 32 && items == 1) value = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return true;
  });
  return value;
}

}  // namespace Platform
