// Screensaver targets: an X window the show did not make (the root window, or one a
// screensaver daemon made and names by its id) wrapped as an SDL window the show's
// picture goes to. The window stays its owner's: the show never resizes, moves or
// destroys it, and follows the size its owner gives it.
#pragma once

#include <string>

struct SDL_Window;

namespace Platform {

// Wraps the X window `id`, or with `root` the root window of `beside`'s screen, on
// the X connection of `beside` (a window of ours). Its size changes reach the run
// loop as SDL's size-changed events. Null, with a one-line reason in `error`, when
// there is no such window.
SDL_Window* OpenForeignWindow(SDL_Window* beside, bool root, unsigned long id, std::string* error);

}  // namespace Platform
