/*
 * Sets up one OpenGL ES context on first demand and reuses it for every later caller. Bind makes
 * it current and prepares a cleared offscreen target; after drawing, ReadPixels copies that target
 * out for PixelAt and MedianAround to sample. The target's size is file-level state, so Bind must
 * run before ReadPixels, and PixelAt fits only pixels read at the current size.
 */
#include "HeadlessGL.h"

#include "Platform/GLSurface.h"
#include "Platform/HeadlessSurface.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace testgl {
namespace {

// The program's headless surface and a context on it, kept (and reachable) until the
// process ends.
struct Headless {
  Platform::Layer layer;
  // Takes the layer's address, so layer must stay declared above it.
  Platform::HeadlessSurface surface{&layer, 64, 64};
  Platform::GLContext* context = nullptr;
};
Headless* headless = nullptr;
GLuint framebuffer = 0, renderbuffer = 0;
int width = 0, height = 0;

bool Create() {
  headless = new Headless();
  if (!headless->surface.ok()) {
    std::fprintf(stderr, "tests: %s\n", headless->surface.error().c_str());
    return false;
  }
  std::string missing;
  headless->context = Platform::GLContext::Create(1, &headless->layer, &missing);
  if (headless->context == nullptr) {
    std::fprintf(stderr, "tests: no %s\n", missing.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool Available() {
  // The static runs Create once and remembers failure too, so later calls neither retry nor repeat
  // the message.
  static const bool ok = Create();
  return ok;
}

void Bind(int w, int h) {
  if (!Available()) return;
  Platform::GLContext::SetCurrentContext(headless->context);
  // The size starts at 0 x 0, so the first Bind allocates; a repeated size keeps its storage and
  // is only cleared.
  if (w != width || h != height) {
    if (framebuffer) glDeleteFramebuffersOES(1, &framebuffer);
    if (renderbuffer) glDeleteRenderbuffersOES(1, &renderbuffer);
    glGenFramebuffersOES(1, &framebuffer);
    glGenRenderbuffersOES(1, &renderbuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, w, h);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 renderbuffer);
    width = w;
    height = h;
  }
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

std::vector<uint8_t> ReadPixels() {
  std::vector<uint8_t> pixels;
  Platform::GLES::ReadPixelsTopRowFirst(width, height, &pixels);
  return pixels;
}

RGBA PixelAt(const std::vector<uint8_t>& pixels, int x, int y) {
  // Rows are packed four bytes a pixel: at width 320, (2, 1) starts at byte 1288.
  const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

RGBA MedianAround(const std::vector<uint8_t>& pixels, int w, int x, int y, int radius) {
  std::vector<int> channel[3];
  // The whole square must lie inside the picture, as nothing clips it.
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      for (int c = 0; c < 3; ++c) channel[c].push_back(pixels[((y + dy) * w + (x + dx)) * 4 + c]);
  // The count is odd, so a true middle exists: radius 3 gives 49 values, index 24.
  const size_t middle = channel[0].size() / 2;
  int median[3];
  for (int c = 0; c < 3; ++c) {
    std::nth_element(channel[c].begin(), channel[c].begin() + middle, channel[c].end());
    median[c] = channel[c][middle];
  }
  return {median[0], median[1], median[2], 255};
}

int Width() { return width; }
int Height() { return height; }

}  // namespace testgl
