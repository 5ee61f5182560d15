// The GL surface's read-back, the same for every backend: the presented
// framebuffer is an ordinary GL framebuffer (or the canvas) of the layer's size.
#include "Platform/GLSurface.h"

namespace Platform {

bool GLContext::ReadPresentedPixels(int* width, int* height, std::vector<uint8_t>* pixels) {
  if (layer_ == nullptr) return false;
  if (layer_->drawsIntoWindow()) return ReadKeptPicture(width, height, pixels);
  return ReadPresentedFramebuffer(width, height, pixels);
}

bool GLContext::ReadPresentedFramebuffer(int* width, int* height, std::vector<uint8_t>* pixels) {
  const int w = layer_->pixelWidth(), h = layer_->pixelHeight();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, presentedFramebuffer_);
  GLES::ReadPixelsTopRowFirst(w, h, pixels);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, bound);
  for (size_t i = 3; i < pixels->size(); i += 4) (*pixels)[i] = 255;  // the surface is opaque
  *width = w;
  *height = h;
  return true;
}

}  // namespace Platform
