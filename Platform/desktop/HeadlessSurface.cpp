// Headless surface on the desktop: a hidden window of SDL's offscreen video driver,
// which carries the GL context and is never shown.
#include "Platform/HeadlessSurface.h"

#include "Platform/desktop/Window.h"

#include <SDL2/SDL.h>

namespace Platform {
namespace {

// SDL's offscreen video, once until SDL is closed; false with the reason in `error`.
bool OpenOffscreenVideo(std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  *error = std::string("cannot open the offscreen surface: ") + SDL_GetError();
  return false;
}

}  // namespace

HeadlessSurface::HeadlessSurface(Layer* layer, int width, int height) : layer_(layer) {
  if (!OpenOffscreenVideo(&error_)) return;
  RequestGLES11();  // the window's configuration is chosen as it is made
  SDL_Window* window = SDL_CreateWindow("Vespera", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    error_ = std::string("cannot create the window: ") + SDL_GetError();
    return;
  }
  layer_->backend()->glWindow = window;
  layer_->backend()->displayWindow = nullptr;
  layer_->FitInto(width, height);
}

HeadlessSurface::~HeadlessSurface() {
  if (!ok()) return;
  SDL_DestroyWindow(layer_->backend()->glWindow);
  layer_->backend()->glWindow = nullptr;
}

void HeadlessSurface::Resize(int width, int height) {
  SDL_SetWindowSize(layer_->backend()->glWindow, width, height);
  layer_->FitInto(width, height);
}

}  // namespace Platform
