// The desktop's side of a layer: the SDL windows behind it, shared by the desktop's
// own units (shell, GL surface, headless surface, input) and by tests that drive them.
#pragma once

#include "Platform/GLSurface.h"

struct SDL_Window;

namespace Platform {

struct Layer::Backend {
  SDL_Window* glWindow = nullptr;       // carries the GL context
  SDL_Window* displayWindow = nullptr;  // the window the picture goes to; null headless
};

// Asks SDL for OpenGL ES 1.1 contexts with 8 bits a colour, double-buffered and no
// depth buffer: for every window made after it. Needs SDL's video up.
void RequestGLES11();

}  // namespace Platform
