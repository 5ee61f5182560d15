// Screensaver targets: an X window the show did not make (the root window, or one a
// screensaver daemon made and names by its id) wrapped as an SDL window the show's
// picture goes to. The window stays its owner's: the show never resizes, moves or
// destroys it, and follows the size its owner gives it.
#pragma once

#include <string>

struct SDL_Window;

namespace Platform {

// Wraps the X window `id`, or with `root` the virtual root of `beside`'s screen: `id`
// when it names a window, else a top-level window marked __SWM_VROOT, else the real
// root. On the X connection of `beside` (a window of ours). Its size changes reach
// the run loop as SDL's size-changed events. Null, with a one-line reason in `error`,
// when there is no such window.
SDL_Window* OpenForeignWindow(SDL_Window* beside, bool root, unsigned long id, std::string* error);

// True once the wrapped window has gone (its owner destroyed it) or the X connection
// is lost: the run ends as any screensaver run does. Cheap while no X error came.
bool ForeignWindowGone();

// Lets X errors still on their way for the wrapped window arrive while ours are
// caught: before SDL closes the connection with Xlib's own handler back.
void SettleForeignWindow();

}  // namespace Platform
