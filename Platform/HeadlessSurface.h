// Headless surface: an OpenGL ES 1.1 surface that shows nothing, whose frames are
// read back as pixels. The program's headless runs, the tests and the benchmarks
// all draw on it, so that what they see is made the same way.
//
// On the desktop it is SDL's offscreen video driver (EGL on Mesa's llvmpipe), brought
// up by the first surface and kept until the process or the shell closes SDL; every
// surface asks for the same context as the show's own window. A view's context on the
// layer draws into a framebuffer object, and its present only finishes the frame
// (GLSurface.h). The browser has no headless form.
#pragma once

#include "Platform/GLSurface.h"

#include <string>

namespace Platform {

class HeadlessSurface {
 public:
  // Gives `layer` an offscreen surface of width x height pixels, on which
  // GLContext::Create makes contexts, and fits the layer to it. ok() is false, with
  // a one-line reason in error(), when this machine has no offscreen GL.
  HeadlessSurface(Layer* layer, int width, int height);
  // After the contexts made on the layer; the layer outlives the surface.
  ~HeadlessSurface();
  HeadlessSurface(const HeadlessSurface&) = delete;
  HeadlessSurface& operator=(const HeadlessSurface&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The surface and its layer become width x height pixels.
  void Resize(int width, int height);

 private:
  Layer* layer_;
  std::string error_;
};

}  // namespace Platform
