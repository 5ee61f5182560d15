// GL surface: the drawable layer a view's colour renderbuffer takes its storage
// from, and the OpenGL ES 1.x context that draws into it and presents it.
//
// The layer is the portrait 2:3 area of the show's window (or of the offscreen
// surface when headless), centred in it. The view always draws into a framebuffer
// object. In a window the context belongs to the visible window itself, the
// object's colour is a texture, and present draws that texture into the window's
// own framebuffer as one quad, texel for pixel, then swaps the window's buffers:
// no picture passes through memory. (Drawing the scene straight into the window
// would rasterize with the window's rows flipped, which moves a few edge pixels.)
// Headless there is no window to show: present only finishes the frame's drawing.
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
  // Bottom of the area above the window's bottom edge, in window pixels (GL counts up).
  int originYFromBottom() const { return windowHeight_ - y_ - height_; }

  // The window's or surface's whole size changed: the largest 2:3 area fits it.
  void FitInto(int windowWidth, int windowHeight);

  SDL_Window* glWindow = nullptr;       // carries the GL context
  SDL_Window* displayWindow = nullptr;  // the window the picture goes to; null headless

 private:
  int width_ = 0, height_ = 0, x_ = 0, y_ = 0, windowHeight_ = 0;
};

class GLContext {
 public:
  // The API version 1 (OpenGL ES 1.x) on the layer's GL window; null when that cannot
  // be had. `error` says what is missing.
  static GLContext* Create(int api, Layer* layer, std::string* error);
  ~GLContext();

  static bool SetCurrentContext(GLContext* context);
  static GLContext* CurrentContext();

  // True when the context belongs to the visible window (present draws into it).
  bool DrawsIntoWindow() const;

  // Gives the bound renderbuffer RGBA8 storage of the layer's size (and, in a window,
  // makes the texture the frame is drawn into).
  bool RenderbufferStorageFromDrawable(GLenum target, Layer* layer);
  // Attaches the frame's colour to the bound framebuffer: the renderbuffer, or in a
  // window the texture present draws from.
  void AttachDrawable(GLenum target, GLuint renderbuffer);
  // Shows the bound framebuffer's picture in the layer's window (headless: finishes it).
  // GL state is left as it was found.
  bool PresentRenderbuffer(GLenum target);

  // The last presented picture: RGBA, top row first, straight alpha (the surface is opaque).
  bool ReadPresentedPixels(int* width, int* height, std::vector<uint8_t>* pixels);

 private:
  GLContext() = default;
  void DrawFrameIntoWindow();

  void* sdlContext_ = nullptr;
  SDL_Window* window_ = nullptr;
  Layer* layer_ = nullptr;
  GLint presentedFramebuffer_ = 0;
  GLES::FrameTexture frame_;  // a window's frame
};

}  // namespace Platform
