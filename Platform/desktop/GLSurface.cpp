// GL surface on the desktop: a GLX context straight on the show's own X window, else
// an SDL (EGL) context on a hidden or offscreen window of its own; a foreign window
// gets the picture read back into its SDL surface.
#include "Platform/GLSurface.h"

#include "Platform/desktop/ScaleUp.h"
#include "Platform/desktop/Window.h"

#include <GL/glx.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstring>

namespace Platform {
namespace {

GLContext* currentContext = nullptr;

constexpr long kSwapsOnNewStorage = 2;

// The GLX frame buffer configuration that draws into `window` with its own visual:
// double-buffered RGB, 8 bits a colour; null when there is none.
GLXFBConfig WindowConfig(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
  static const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                               GLX_DOUBLEBUFFER,  True,           GLX_RED_SIZE,    8,
                               GLX_GREEN_SIZE,    8,              GLX_BLUE_SIZE,   8,
                               None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, XScreenNumberOfScreen(attributes.screen), wanted, &count);
  GLXFBConfig found = nullptr;
  for (int i = 0; i < count && found == nullptr; ++i) {
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
    if (visual != nullptr && visual->visualid == XVisualIDFromVisual(attributes.visual)) found = configs[i];
    if (visual != nullptr) XFree(visual);
  }
  if (configs != nullptr) XFree(configs);
  return found;
}

bool HasGLXExtension(Display* display, int screen, const char* name) {
  const char* all = glXQueryExtensionsString(display, screen);
  const size_t n = std::strlen(name);
  for (const char* p = all; p != nullptr && (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// The window paces nothing: the frame timer paces the show.
void SwapImmediately(Display* display, Window window) {
  const int screen = DefaultScreen(display);
  if (HasGLXExtension(display, screen, "GLX_EXT_swap_control")) {
    auto set = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    if (set) set(display, window, 0);
  } else if (HasGLXExtension(display, screen, "GLX_MESA_swap_control")) {
    auto set = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    if (set) set(0);
  }
}

// The usual window format (0xXXRRGGBB) is what GL reads as BGRA on a little-endian
// machine: then rows are only copied.
bool ReadsAsWindowRows(bool bgraRead, const SDL_PixelFormat* format) {
  return bgraRead && format->Rshift == 16 && format->Gshift == 8 && format->Bshift == 0 &&
         SDL_BYTEORDER == SDL_LIL_ENDIAN;
}

// One pixel GL read as RGBA, in the window's format.
Uint32 WindowPixel(const uint8_t* in, const SDL_PixelFormat* format) {
  return (static_cast<Uint32>(in[0]) << format->Rshift) | (static_cast<Uint32>(in[1]) << format->Gshift) |
         (static_cast<Uint32>(in[2]) << format->Bshift) | format->Amask;
}

// Unlocks the surface and shows its changed parts (all of it when nothing says which).
void UnlockAndShow(SDL_Window* window, SDL_Surface* surface, bool whole, const std::vector<SDL_Rect>& updates) {
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole)
    SDL_UpdateWindowSurface(window);
  else if (!updates.empty())
    SDL_UpdateWindowSurfaceRects(window, updates.data(), static_cast<int>(updates.size()));
}

}  // namespace

struct GLContext::Backend {
  bool CreateOnXWindow(SDL_Window* window);
  bool CreateOnSDLWindow(SDL_Window* window, std::string* error);
  void ShowInWindow(const Layer& layer, const std::vector<int>* changed);
  void ShowScaledInWindow(const Layer& layer, const ScaledPicture& picture, const std::vector<int>* changed);

  SDL_GLContext sdlContext = nullptr;
  SDL_Window* window = nullptr;
  SDL_Window* helperWindow = nullptr;  // a hidden window of the context's own
  // Drawing straight into the show's own X window: its GLX context.
  GLXContext glxContext = nullptr;
  Display* xDisplay = nullptr;
  ::Window xWindow = 0;
  std::vector<uint8_t> readback;  // one frame or a part, bottom row first
  ScaleUp scaleUp;                 // a smaller picture to the window's size
  std::vector<SDL_Rect> updates;  // the window's parts a present shows
  bool bgraRead = false;          // GL can read pixels in the window's byte order
  bool bufferAge = false;         // GLX tells how old the window's back buffer is
  // Present copies the back buffer to the window and keeps it (GLX_MESA_copy_sub_buffer).
  PFNGLXCOPYSUBBUFFERMESAPROC copySubBuffer = nullptr;
  bool copied = false;  // the last present copied
  // The own window's last presented picture, kept before the swap; empty when none.
  std::vector<uint8_t> kept;
  int keptWidth = 0, keptHeight = 0;
};

Layer::Layer() : backend_(std::make_unique<Backend>()) {}
Layer::~Layer() = default;

bool Layer::drawsIntoWindow() const {
  return backend_->displayWindow != nullptr && backend_->displayWindow == backend_->glWindow;
}

void RequestGLES11() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// SDL makes OpenGL ES 1.x contexts only through EGL, whose X11 software path sends
// every swapped frame through the X connection; GLX hands it over in shared memory.
// So the show's own X window gets its context from GLX directly. False, with
// nothing made, when the window is not an X window or GLX cannot draw into it.
bool GLContext::Backend::CreateOnXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const ::Window target = info.info.x11.window;
  int errorBase = 0, eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase) ||
      !HasGLXExtension(display, DefaultScreen(display), "GLX_EXT_create_context_es_profile"))
    return false;
  GLXFBConfig config = WindowConfig(display, target);
  auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (config == nullptr || create == nullptr) return false;
  const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 1, GLX_CONTEXT_MINOR_VERSION_ARB, 1,
                            GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_ES_PROFILE_BIT_EXT, None};
  GLXContext glx = create(display, config, nullptr, True, attributes);
  if (glx == nullptr) return false;
  if (!glXMakeCurrent(display, target, glx)) {
    glXDestroyContext(display, glx);
    return false;
  }
  SwapImmediately(display, target);
  bufferAge = HasGLXExtension(display, DefaultScreen(display), "GLX_EXT_buffer_age");
  if (HasGLXExtension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer"))
    copySubBuffer = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  xDisplay = display;
  xWindow = target;
  glxContext = glx;
  return true;
}

// An SDL context (EGL) on `window`; false with the reason in `error`.
bool GLContext::Backend::CreateOnSDLWindow(SDL_Window* window, std::string* error) {
  SDL_GLContext sdl = SDL_GL_CreateContext(window);
  if (sdl == nullptr) {
    *error = std::string("OpenGL ES 1.1 (") + SDL_GetError() + ")";
    return false;
  }
  SDL_GL_SetSwapInterval(0);  // the frame timer paces the show, not the display
  sdlContext = sdl;
  return true;
}

// Our own window draws straight through GLX; where that cannot be had, the context
// lives on a hidden window of its own and present reads the picture back.
GLContext* GLContext::Create(int api, Layer* layer, std::string* error) {
  SDL_Window* window = layer ? layer->backend()->glWindow : nullptr;
  if (api != 1 || window == nullptr) {
    *error = "OpenGL ES 1.1 (no window to draw in)";
    return nullptr;
  }
  GLContext* context = new GLContext();
  Backend& backend = *context->backend_;
  if (!(layer->drawsIntoWindow() && backend.CreateOnXWindow(window))) {
    if (layer->drawsIntoWindow()) {
      backend.helperWindow = SDL_CreateWindow("Vespera GL", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      layer->backend()->glWindow = window = backend.helperWindow;
    }
    if (window == nullptr || !backend.CreateOnSDLWindow(window, error)) {
      if (window == nullptr) *error = std::string("OpenGL ES 1.1 (") + SDL_GetError() + ")";
      delete context;
      return nullptr;
    }
  }
  backend.window = window;
  currentContext = context;
  if (!GLES::LoadFramebufferExtension(error)) {
    delete context;
    return nullptr;
  }
  backend.bgraRead = GLES::HasExtension("GL_EXT_read_format_bgra");
  return context;
}

GLContext::GLContext() : backend_(std::make_unique<Backend>()) {}

GLContext::~GLContext() {
  if (currentContext == this) SetCurrentContext(nullptr);
  if (backend_->glxContext != nullptr) glXDestroyContext(backend_->xDisplay, backend_->glxContext);
  if (backend_->sdlContext != nullptr) SDL_GL_DeleteContext(backend_->sdlContext);
  if (backend_->helperWindow != nullptr) SDL_DestroyWindow(backend_->helperWindow);
}

// Always asks SDL or GLX, which makes a repeated call cheap: another context may
// have been made current behind our back (tests, tools).
bool GLContext::SetCurrentContext(GLContext* context) {
  if (context == nullptr) {
    const Backend* current = currentContext ? currentContext->backend_.get() : nullptr;
    if (current != nullptr && current->glxContext != nullptr)
      glXMakeCurrent(current->xDisplay, None, nullptr);
    else
      SDL_GL_MakeCurrent(current ? current->window : nullptr, nullptr);
    currentContext = nullptr;
    return true;
  }
  const Backend& backend = *context->backend_;
  if (backend.glxContext != nullptr) {
    const bool already = glXGetCurrentContext() == backend.glxContext && glXGetCurrentDrawable() == backend.xWindow;
    if (!already && !glXMakeCurrent(backend.xDisplay, backend.xWindow, backend.glxContext)) return false;
  } else if (SDL_GL_MakeCurrent(backend.window, backend.sdlContext) != 0) {
    return false;
  }
  currentContext = context;
  return true;
}

GLContext* GLContext::CurrentContext() { return currentContext; }

bool GLContext::RenderbufferStorageFromDrawable(GLenum target, Layer* layer) {
  if (layer == nullptr || layer->pixelWidth() <= 0 || layer->pixelHeight() <= 0) return false;
  layer_ = layer;
  presentsSinceStorage_ = 0;
  if (layer->drawsIntoWindow())
    GLES::UseDrawableForBoundRenderbuffer(layer->pixelWidth(), layer->pixelHeight());
  else
    glRenderbufferStorageOES(target, GL_RGBA8_OES, layer->pixelWidth(), layer->pixelHeight());
  return true;
}

bool GLContext::PresentRenderbuffer(GLenum) {
  if (layer_ == nullptr) return false;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &presentedFramebuffer_);
  ++presentsSinceStorage_;
  Backend& backend = *backend_;
  if (layer_->backend()->displayWindow == nullptr) {
    glFinish();  // headless: the frame is done when its pixels are
  } else if (layer_->drawsIntoWindow()) {
    // The back buffer holds the finished picture only until the swap.
    if (layer_->keepsPresentedFrames) ReadPresentedFramebuffer(&backend.keptWidth, &backend.keptHeight, &backend.kept);
    // A copy keeps the back buffer for the next frame to draw over. Only a swap makes
    // Mesa take a new window size into its buffers: the first presents on new storage
    // swap, and the frames after them are drawn whole.
    backend.copied = backend.copySubBuffer != nullptr && presentsSinceStorage_ > kSwapsOnNewStorage;
    if (backend.copied)
      backend.copySubBuffer(backend.xDisplay, backend.xWindow, 0, 0, layer_->pixelWidth(), layer_->pixelHeight());
    else
      glXSwapBuffers(backend.xDisplay, backend.xWindow);
  } else if (scaled_.framebuffer != 0) {
    backend.ShowScaledInWindow(*layer_, scaled_, presentsSinceStorage_ > 1 ? changed_ : nullptr);
  } else {
    backend.ShowInWindow(*layer_, presentsSinceStorage_ > 1 ? changed_ : nullptr);
  }
  changed_ = nullptr;
  scaled_ = {};
  return true;
}

bool GLContext::CanScaleUpOnPresent() const {
  return layer_ != nullptr && layer_->backend()->displayWindow != nullptr && !layer_->drawsIntoWindow() &&
         !layer_->keepsPresentedFrames;
}

// A framebuffer object's renderbuffer keeps what was drawn into it; a window's back
// buffer is what GLX says it is (Mesa's software path keeps it across swaps).
int GLContext::BackBufferAge() const {
  if (presentsSinceStorage_ == 0) return 0;
  const Backend& backend = *backend_;
  if (backend.glxContext == nullptr || backend.copied) return 1;
  if (!backend.bufferAge) return 0;
  unsigned int age = 0;
  glXQueryDrawable(backend.xDisplay, backend.xWindow, GLX_BACK_BUFFER_AGE_EXT, &age);
  return static_cast<int>(age);
}

bool GLContext::ReadKeptPicture(int* width, int* height, std::vector<uint8_t>* pixels) const {
  if (backend_->kept.empty()) return false;
  *width = backend_->keptWidth;
  *height = backend_->keptHeight;
  *pixels = backend_->kept;
  return true;
}

void GLContext::Backend::ShowInWindow(const Layer& layer, const std::vector<int>* changed) {
  SDL_Window* window = layer.backend()->displayWindow;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
  const int w = std::min(layer.pixelWidth(), surface->w);
  const int h = std::min(layer.pixelHeight(), surface->h);
  if (w <= 0 || h <= 0) return;
  // The window's surface keeps the last picture: only what changed is read and shown,
  // unless the surface is not the layer's size.
  if (surface->w != layer.pixelWidth() || surface->h != layer.pixelHeight()) changed = nullptr;
  const int whole[4] = {0, 0, w, h};
  const int* rects = changed != nullptr ? changed->data() : whole;
  const size_t count = changed != nullptr ? changed->size() / 4 : 1;
  const SDL_PixelFormat* format = surface->format;
  const bool bgraRows = ReadsAsWindowRows(bgraRead, format);  // rows bottom-up as GL counts them
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  updates.clear();
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (size_t i = 0; i < count; ++i) {
    const int* r = rects + i * 4;
    const int x0 = std::max(r[0], 0), y0 = std::max(r[1], 0);
    const int rw = std::min(r[0] + r[2], w) - x0, rh = std::min(r[1] + r[3], h) - y0;
    if (rw <= 0 || rh <= 0) continue;
    readback.resize(static_cast<size_t>(rw) * rh * 4);
    glReadPixels(x0, y0, rw, rh, bgraRows ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, readback.data());
    const int top = h - y0 - rh;  // the rectangle's top row in the window
    for (int y = 0; y < rh; ++y) {
      const uint8_t* in = readback.data() + static_cast<size_t>(rh - 1 - y) * rw * 4;
      auto* out = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(surface->pixels) +
                                            static_cast<size_t>(top + y) * surface->pitch) + x0;
      if (bgraRows) {
        std::memcpy(out, in, static_cast<size_t>(rw) * 4);
        continue;
      }
      for (int x = 0; x < rw; ++x, in += 4) out[x] = WindowPixel(in, format);
    }
    updates.push_back({x0, top, rw, rh});
  }
  UnlockAndShow(window, surface, changed == nullptr, updates);
}

// The smaller picture read back whole, then scaled up into the window's surface where
// it changed (the surface keeps the rest from the frame before).
void GLContext::Backend::ShowScaledInWindow(const Layer& layer, const ScaledPicture& picture,
                                            const std::vector<int>* changed) {
  SDL_Window* window = layer.backend()->displayWindow;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
  const int w = layer.pixelWidth(), h = layer.pixelHeight();
  if (w <= 0 || h <= 0 || picture.width <= 0 || picture.height <= 0) return;
  if (surface->w != w || surface->h != h) changed = nullptr;
  const SDL_PixelFormat* format = surface->format;
  const bool bgraRows = ReadsAsWindowRows(bgraRead, format);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, picture.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  readback.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  glReadPixels(0, 0, picture.width, picture.height, bgraRows ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE,
               readback.data());
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
  scaleUp.SetSizes(picture.width, picture.height, w, h);
  const int whole[4] = {0, 0, picture.width, picture.height};
  const int* rects = changed != nullptr ? changed->data() : whole;
  const size_t count = changed != nullptr ? changed->size() / 4 : 1;
  const int shownWidth = std::min(w, surface->w), shownHeight = std::min(h, surface->h);
  updates.clear();
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  for (size_t i = 0; i < count; ++i) {
    int r[4];
    if (!scaleUp.Reach(rects + i * 4, r)) continue;
    r[2] = std::min(r[0] + r[2], shownWidth) - r[0];
    r[3] = std::min(r[1] + r[3], shownHeight) - r[1];
    if (r[2] <= 0 || r[3] <= 0) continue;
    scaleUp.Rect(reinterpret_cast<const uint32_t*>(readback.data()), r[0], r[1], r[2], r[3], pixels, surface->pitch);
    if (!bgraRows) {
      // Scaled in GL's byte order (RGBA in memory), then put in the surface's.
      for (int y = r[1]; y < r[1] + r[3]; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + static_cast<size_t>(y) * surface->pitch);
        for (int x = r[0]; x < r[0] + r[2]; ++x) {
          uint8_t in[4];
          std::memcpy(in, row + x, 4);
          row[x] = WindowPixel(in, format);
        }
      }
    }
    updates.push_back({r[0], r[1], r[2], r[3]});
  }
  UnlockAndShow(window, surface, changed == nullptr, updates);
}

}  // namespace Platform
