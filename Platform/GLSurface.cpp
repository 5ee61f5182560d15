#include "Platform/GLSurface.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace Platform {
namespace {

GLContext* currentContext = nullptr;

}  // namespace

GLContext* GLContext::Create(int api, Layer* layer, std::string* error) {
  SDL_Window* window = layer ? layer->glWindow : nullptr;
  if (api != 1 || window == nullptr) {
    *error = "OpenGL ES 1.1 (no window to draw in)";
    return nullptr;
  }
  SDL_GLContext sdl = SDL_GL_CreateContext(window);
  if (sdl == nullptr) {
    *error = std::string("OpenGL ES 1.1 (") + SDL_GetError() + ")";
    return nullptr;
  }
  if (!GLES::LoadFramebufferExtension(error)) {
    SDL_GL_DeleteContext(sdl);
    return nullptr;
  }
  SDL_GL_SetSwapInterval(0);  // the frame timer paces the show, not the display
  GLContext* context = new GLContext();
  context->bgraRead_ = GLES::HasExtension("GL_EXT_read_format_bgra");
  context->sdlContext_ = sdl;
  context->window_ = window;
  currentContext = context;
  return context;
}

GLContext::~GLContext() {
  if (currentContext == this) SetCurrentContext(nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(sdlContext_));
}

// Always asks SDL, which makes a repeated call cheap: another context may have been
// made current behind our back (tests, tools).
bool GLContext::SetCurrentContext(GLContext* context) {
  if (context == nullptr) {
    SDL_GL_MakeCurrent(currentContext ? currentContext->window_ : nullptr, nullptr);
    currentContext = nullptr;
    return true;
  }
  if (SDL_GL_MakeCurrent(context->window_, static_cast<SDL_GLContext>(context->sdlContext_)) != 0) return false;
  currentContext = context;
  return true;
}

GLContext* GLContext::CurrentContext() { return currentContext; }

bool GLContext::RenderbufferStorageFromDrawable(GLenum target, Layer* layer) {
  if (layer == nullptr || layer->pixelWidth() <= 0 || layer->pixelHeight() <= 0) return false;
  layer_ = layer;
  glRenderbufferStorageOES(target, GL_RGBA8_OES, layer->pixelWidth(), layer->pixelHeight());
  return true;
}

bool GLContext::PresentRenderbuffer(GLenum) {
  if (layer_ == nullptr) return false;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &presentedFramebuffer_);
  if (layer_->displayWindow == nullptr) {
    glFinish();  // headless: the frame is done when its pixels are
    return true;
  }
  ShowInWindow();
  return true;
}

void GLContext::ShowInWindow() {
  SDL_Surface* surface = SDL_GetWindowSurface(layer_->displayWindow);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
  const int w = std::min(layer_->pixelWidth(), surface->w);
  const int h = std::min(layer_->pixelHeight(), surface->h);
  if (w <= 0 || h <= 0) return;
  const SDL_PixelFormat* format = surface->format;
  // The usual window format (0xXXRRGGBB) is what GL reads as BGRA on a little-endian
  // machine: then rows are only copied, bottom-up as GL counts them.
  const bool bgraRows = bgraRead_ && format->Rshift == 16 && format->Gshift == 8 && format->Bshift == 0 &&
                        SDL_BYTEORDER == SDL_LIL_ENDIAN;
  readback_.resize(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, bgraRows ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, readback_.data());

  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = readback_.data() + static_cast<size_t>(h - 1 - y) * w * 4;
    auto* out = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(surface->pixels) +
                                          static_cast<size_t>(y) * surface->pitch);
    if (bgraRows) {
      std::memcpy(out, in, static_cast<size_t>(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x, in += 4)
      out[x] = (static_cast<Uint32>(in[0]) << format->Rshift) | (static_cast<Uint32>(in[1]) << format->Gshift) |
               (static_cast<Uint32>(in[2]) << format->Bshift) | format->Amask;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(layer_->displayWindow);
}

}  // namespace Platform
