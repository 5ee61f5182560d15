// Window icon: the application icon drawn by the generator, found beside the resource
// folder in the desktop's icon-theme layout (share/icons next to share/vespera in an
// install, icons/ next to Resources/ in a build). Without it the window keeps the
// window manager's default icon; nothing is reported.
#pragma once

#include <string>

struct SDL_Window;

namespace Platform {

// The icon file the window uses, whether or not it exists.
std::string WindowIconPath();

void SetWindowIcon(SDL_Window* window);

}  // namespace Platform
