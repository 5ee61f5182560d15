// GL surface: the drawable layer a view's colour renderbuffer takes its storage
// from, and the OpenGL ES 1.x context that draws into it and presents it.
//
// The layer is the portrait 2:3 area of the show's window (or of the offscreen
// surface when headless), centred in it. Present copies the bound framebuffer's
// picture into a texture on the GPU side (glCopyTexSubImage2D: no trip through
// client memory, the cheapest path GL ES 1.1 has) and draws it into the window as
// one quad, then swaps. All GL state that present touches is restored.
#pragma once

#include "Platform/GLES.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace Platform {

class Layer {
 public:
  bool opaque = false;
  bool retainedBacking = false;
  std::string colorFormat = "RGBA8";

  // Size of the drawable area in pixels.
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // Left and top of the area inside the window, in window pixels.
  int originX() const { return x_; }
  int originY() const { return y_; }

  // The window's or surface's whole size changed: the largest 2:3 area fits it.
  void FitInto(int windowWidth, int windowHeight);

  SDL_Window* window = nullptr;

 private:
  int width_ = 0, height_ = 0, x_ = 0, y_ = 0;
};

class GLContext {
 public:
  // The API version 1 (OpenGL ES 1.x) on the display's window; null when that cannot
  // be had. `error` says what is missing.
  static GLContext* Create(int api, SDL_Window* window, std::string* error);
  ~GLContext();

  static bool SetCurrentContext(GLContext* context);
  static GLContext* CurrentContext();

  // Gives the bound renderbuffer RGBA8 storage of the layer's size.
  bool RenderbufferStorageFromDrawable(GLenum target, Layer* layer);
  // Shows the bound framebuffer's picture in the layer's window.
  bool PresentRenderbuffer(GLenum target);

  // The last presented picture: RGBA, top row first, straight alpha (the surface is opaque).
  bool ReadPresentedPixels(int* width, int* height, std::vector<uint8_t>* pixels);

 private:
  GLContext() = default;
  void DrawIntoWindow(GLint framebuffer);

  void* sdlContext_ = nullptr;
  SDL_Window* window_ = nullptr;
  Layer* layer_ = nullptr;
  GLint presentedFramebuffer_ = 0;
  GLuint presentTexture_ = 0;
  int textureSize_ = 0;
};

}  // namespace Platform
