// GL surface: the drawable layer a view's colour renderbuffer takes its storage
// from, and the OpenGL ES 1.x context that draws into it and presents it.
//
// The layer is the whole of the show's window (or of the offscreen surface when
// headless); the show's flat overlay and its touch points keep to the phone box
// inside it, the largest 2:3 rectangle centred in the layer.
// In the show's own X window the context is a GLX one on that window, and the
// view's framebuffer, whose colour takes its storage from the layer, is the
// window's own framebuffer: the view draws straight into the window and present
// copies the back buffer to the window (GLX_MESA_copy_sub_buffer; a swap where that
// is missing, and for the first frames on new storage), which GLX hands to the X
// server in shared memory (no read-back, no copy of ours). A copy keeps the back
// buffer, so the next frame can be drawn over it (BackBufferAge). When something
// reads the presented frames back (a screenshot, a recording), present first keeps
// a copy of the finished picture, since a swap leaves the back buffer undefined. Mesa rasterizes a window with its rows the
// other way up from a framebuffer object, so a few pixels of a busy frame (at most
// about one in 10000) differ from the headless picture by a level or two.
// Where GLX cannot draw into our window (no X, no GLX), the context moves to a
// hidden window of its own, as for a foreign window below.
// Headless the view draws into a real framebuffer object on the offscreen surface
// (HeadlessSurface.h) and present only finishes the frame's drawing.
// A window that is not ours (a screensaver target) keeps the context on a hidden
// window of its own: the view draws into a framebuffer object, and present reads
// the picture back once (glReadPixels) into the target's surface, which SDL shows.
// In a browser (Platform/web) the layer is the page's canvas and the view draws
// straight into it.
#pragma once

#include "Platform/GLES.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// A rectangle in surface pixels, from the top left.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator!=(const PixelRect& o) const { return !(*this == o); }
};

class Layer {
 public:
  Layer();
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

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
  // Where the box goes in a surface taller than 2:3: the middle, or the bottom, where
  // a phone user's thumb is.
  enum class TallBox { Centred, Bottom };
  // The same in the part of the surface that nothing covers (a phone's notch, its
  // rounded corners and system bars): the box is the largest 2:3 rectangle in
  // `safeArea`, centred across it, and placed in its height as `tall` says.
  void FitInto(int windowWidth, int windowHeight, const PixelRect& safeArea, TallBox tall);

  // The presented frames are read back (ReadPresentedPixels): set before the
  // context is made.
  bool keepsPresentedFrames = false;

  // The context draws straight into the window the picture goes to, whose swap
  // leaves nothing to read back.
  bool drawsIntoWindow() const;

  // What the backend keeps of the layer (on the desktop: the window that carries the
  // context and the one the picture goes to); known only to the backend's own files.
  struct Backend;
  Backend* backend() const { return backend_.get(); }

 private:
  int width_ = 0, height_ = 0;
  PixelRect box_;
  std::unique_ptr<Backend> backend_;
};

class GLContext {
 public:
  // The API version 1 (OpenGL ES 1.x) on the layer's GL window; null when that cannot
  // be had. `error` says what is missing.
  static GLContext* Create(int api, Layer* layer, std::string* error);
  ~GLContext();

  static bool SetCurrentContext(GLContext* context);
  static GLContext* CurrentContext();

  // Gives the bound renderbuffer the layer's pixels: RGBA8 storage of the layer's
  // size, or in the show's own window the window's framebuffer.
  bool RenderbufferStorageFromDrawable(GLenum target, Layer* layer);
  // Shows the bound framebuffer's picture in the layer's window (headless: finishes it).
  bool PresentRenderbuffer(GLenum target);
  // Where the next present's picture can differ from the last one's: rectangles of
  // x, y, width, height in GL's window coordinates (rows from the bottom), four ints
  // each; null (the default, and after every present) for anywhere. A present that
  // reads the picture back reads and shows only those.
  void SetChangedRectangles(const std::vector<int>* rects) { changed_ = rects; }

  // Whether present reads the picture back into the window's memory (a foreign
  // window) and nothing else reads the presented frames: then it can scale a smaller
  // picture up on the way (SetScaledPicture).
  bool CanScaleUpOnPresent() const;
  // The next present shows `framebuffer`'s width x height picture scaled up, filtered,
  // to the layer's size, instead of the bound framebuffer's; the changed rectangles
  // are then the small picture's. Only where present reads back.
  void SetScaledPicture(GLuint framebuffer, int width, int height) {
    scaled_ = {framebuffer, width, height};
  }

  // How many presents ago the picture now in the view's framebuffer was presented:
  // 1 for the last one; 0 when nothing can be said of it (new storage, or a swap that
  // leaves the back buffer undefined).
  int BackBufferAge() const;

  // The last presented picture: RGBA, top row first, straight alpha (the surface is
  // opaque). In the show's own window only when the layer keeps presented frames.
  bool ReadPresentedPixels(int* width, int* height, std::vector<uint8_t>* pixels);

 private:
  // The backend's context and what its present needs; in its own files.
  struct Backend;

  GLContext();
  bool ReadPresentedFramebuffer(int* width, int* height, std::vector<uint8_t>* pixels);
  // Backend: the picture present kept before a swap discarded it; false when none.
  bool ReadKeptPicture(int* width, int* height, std::vector<uint8_t>* pixels) const;

  std::unique_ptr<Backend> backend_;
  Layer* layer_ = nullptr;
  GLint presentedFramebuffer_ = 0;
  long presentsSinceStorage_ = 0;
  const std::vector<int>* changed_ = nullptr;
  struct ScaledPicture {
    GLuint framebuffer = 0;
    int width = 0, height = 0;
  } scaled_;  // framebuffer 0: none
};

}  // namespace Platform
