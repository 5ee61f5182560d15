// GL surface: the drawable layer a view's colour renderbuffer takes its storage
// from, and the OpenGL ES 1.x context that draws into it and presents it.
//
// The layer is the whole of the show's window (or of the offscreen surface when
// headless); the show's flat overlay and its touch points keep to the phone box
// inside it, the largest 2:3 rectangle centred in the layer. The context lives on a hidden window of
// its own and draws only into framebuffer objects. Present reads the finished
// picture back once (glReadPixels) and puts it into the visible window's surface,
// which SDL shows through shared memory: on Mesa's software renderer that costs
// far less than the two full-screen textured passes (copy into a texture, draw it
// into the window) that presenting through GL would take. Headless there is no
// window to show: present only finishes the frame's drawing. In a browser
// (Platform/web) the layer is the page's canvas and the view draws straight into it.
#pragma once

#include "Platform/GLES.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace Platform {

// A rectangle in surface pixels, from the top left.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator!=(const PixelRect& o) const { return !(*this == o); }
};

class Layer {
 public:
  bool opaque = false;
  bool retainedBacking = false;
  std::string colorFormat = "RGBA8";

  // Size of the drawable area in pixels: the whole window or surface.
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // The phone box: 320 x 480 points at a scale of box width / 320, not always whole.
  const PixelRect& phoneBox() const { return box_; }

  // The window's or surface's whole size changed: the layer takes it, and the
  // largest 2:3 rectangle centred in it becomes the phone box.
  void FitInto(int windowWidth, int windowHeight);

  SDL_Window* glWindow = nullptr;       // carries the GL context; never shown
  SDL_Window* displayWindow = nullptr;  // the window the picture goes to; null headless

 private:
  int width_ = 0, height_ = 0;
  PixelRect box_;
};

class GLContext {
 public:
  // The API version 1 (OpenGL ES 1.x) on the layer's GL window; null when that cannot
  // be had. `error` says what is missing.
  static GLContext* Create(int api, Layer* layer, std::string* error);
  ~GLContext();

  static bool SetCurrentContext(GLContext* context);
  static GLContext* CurrentContext();

  // Gives the bound renderbuffer RGBA8 storage of the layer's size.
  bool RenderbufferStorageFromDrawable(GLenum target, Layer* layer);
  // Shows the bound framebuffer's picture in the layer's window (headless: finishes it).
  bool PresentRenderbuffer(GLenum target);

  // The last presented picture: RGBA, top row first, straight alpha (the surface is opaque).
  bool ReadPresentedPixels(int* width, int* height, std::vector<uint8_t>* pixels);

 private:
  GLContext() = default;
  void ShowInWindow();

  void* sdlContext_ = nullptr;
  SDL_Window* window_ = nullptr;
  Layer* layer_ = nullptr;
  GLint presentedFramebuffer_ = 0;
  std::vector<uint8_t> readback_;  // one frame, bottom row first
  bool bgraRead_ = false;          // GL can read pixels in the window's byte order
};

}  // namespace Platform
