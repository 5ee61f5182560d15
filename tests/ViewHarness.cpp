#include "ViewHarness.h"

#include "HeadlessGL.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/desktop/Window.h"

#include <SDL2/SDL.h>

ViewHarness::ViewHarness(const std::string& resources, int width, int height) {
  if (!testgl::Available()) return;  // brings up SDL's offscreen video
  Platform::SetResourceDirectory(resources);
  Platform::UseVirtualClock();
  window_ = SDL_CreateWindow("view", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) return;
  layer.backend()->glWindow = window_;
  layer.FitInto(width, height);
  view = EAGLView::initWithCoder(&layer);
}

ViewHarness::~ViewHarness() {
  delete view;
  if (window_) SDL_DestroyWindow(window_);
}

void ViewHarness::Resize(int w, int h) {
  SDL_SetWindowSize(window_, w, h);
  layer.FitInto(w, h);
  view->layoutSubviews();
}

std::vector<uint8_t> ViewHarness::Pixels(int* width, int* height) {
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  Platform::GLContext::SetCurrentContext(view->context);
  view->context->ReadPresentedPixels(&w, &h, &pixels);
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}
