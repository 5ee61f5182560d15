// Fullscreen on X with whatever window manager there is: SDL only asks the window
// manager (_NET_WM_STATE_FULLSCREEN), which none at all, or an older one, never does.
#pragma once

struct SDL_Window;

namespace Platform {

// Turns fullscreen on or off for our own window. Where the window manager carries out
// such requests it is asked, through SDL; elsewhere the window takes the whole screen
// itself, out of any window manager's hands, and gets its place and size back after.
// Either way SDL's size-changed events follow the window's real size.
void SetFullscreen(SDL_Window* window, bool full);

}  // namespace Platform
