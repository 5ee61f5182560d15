/*
 * Builds an EAGLView over the offscreen surface, passes size changes to both and reads back the
 * presented pixels. If the surface fails, the view stays null, so callers must check ok() before
 * calling the other methods.
 */
#include "ViewHarness.h"

#include "Platform/Bundle.h"
#include "Platform/Clock.h"

ViewHarness::ViewHarness(const std::string& resources, int width, int height) : surface_(&layer, width, height) {
  if (!surface_.ok()) return;
  // The folder and the clock come before the view, which draws its first frame while being
  // created.
  Platform::SetResourceDirectory(resources);
  Platform::UseVirtualClock();
  view = EAGLView::initWithCoder(&layer);
}

ViewHarness::~ViewHarness() { delete view; }

void ViewHarness::Resize(int w, int h) {
  surface_.Resize(w, h);
  view->layoutSubviews();
}

void ViewHarness::ResizeSurface(int w, int h) {
  surface_.Resize(w, h);
  view->surfaceResized();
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
