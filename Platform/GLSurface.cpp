#include "Platform/GLSurface.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace Platform {
namespace {

GLContext* currentContext = nullptr;

}  // namespace

void Layer::FitInto(int windowWidth, int windowHeight) {
  const int unit = std::max(1, std::min(windowWidth / 2, windowHeight / 3));
  width_ = unit * 2;
  height_ = unit * 3;
  x_ = (windowWidth - width_) / 2;
  y_ = (windowHeight - height_) / 2;
  windowHeight_ = windowHeight;
}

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
  context->sdlContext_ = sdl;
  context->window_ = window;
  context->layer_ = layer;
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

bool GLContext::DrawsIntoWindow() const {
  return layer_ != nullptr && layer_->displayWindow != nullptr && layer_->displayWindow == window_;
}

bool GLContext::RenderbufferStorageFromDrawable(GLenum target, Layer* layer) {
  if (layer == nullptr || layer->pixelWidth() <= 0 || layer->pixelHeight() <= 0) return false;
  layer_ = layer;
  glRenderbufferStorageOES(target, GL_RGBA8_OES, layer->pixelWidth(), layer->pixelHeight());
  if (DrawsIntoWindow()) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLES::MakeFrameTexture(&frame_, layer->pixelWidth(), layer->pixelHeight());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  }
  return true;
}

void GLContext::AttachDrawable(GLenum target, GLuint renderbuffer) {
  if (DrawsIntoWindow() && frame_.name != 0)
    glFramebufferTexture2DOES(target, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, frame_.name, 0);
  else
    glFramebufferRenderbufferOES(target, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
}

bool GLContext::PresentRenderbuffer(GLenum) {
  if (layer_ == nullptr) return false;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &presentedFramebuffer_);
  if (!DrawsIntoWindow()) {
    glFinish();  // headless: the frame is done when its pixels are
    return true;
  }
  DrawFrameIntoWindow();
  SDL_GL_SwapWindow(window_);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, presentedFramebuffer_);
  return true;
}

// The frame's texture as one opaque quad over the layer's area of the window, each
// pixel taking its own texel unchanged (the colour does not take part); the border
// stays black. Every GL state it changes is put back.
void GLContext::DrawFrameIntoWindow() {
  // 1. What the frame had set that the copy changes.
  GLint viewport[4], texture = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  const GLenum switches[] = {GL_BLEND, GL_SCISSOR_TEST, GL_TEXTURE_2D};
  const GLenum arrays[] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY};
  GLboolean enabled[3], arrayOn[3];
  for (int i = 0; i < 3; ++i) {
    enabled[i] = glIsEnabled(switches[i]);
    arrayOn[i] = glIsEnabled(arrays[i]);
  }
  GLvoid *vertexPointer = nullptr, *texcoordPointer = nullptr;
  GLint vertexSize, vertexType, vertexStride, texcoordSize, texcoordType, texcoordStride;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertexPointer);
  glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &vertexSize);
  glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &vertexType);
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &vertexStride);
  glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &texcoordPointer);
  glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &texcoordSize);
  glGetIntegerv(GL_TEXTURE_COORD_ARRAY_TYPE, &texcoordType);
  glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &texcoordStride);

  // 2. The window: cleared (its border), then the frame copied into the layer's area.
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(layer_->originX(), layer_->originYFromBottom(), frame_.frameWidth, frame_.frameHeight);
  GLES::DrawFrameTexture(frame_);

  // 3. Back as it was.
  glVertexPointer(vertexSize, static_cast<GLenum>(vertexType), vertexStride, vertexPointer);
  glTexCoordPointer(texcoordSize, static_cast<GLenum>(texcoordType), texcoordStride, texcoordPointer);
  for (int i = 0; i < 3; ++i) {
    (arrayOn[i] ? glEnableClientState : glDisableClientState)(arrays[i]);
    (enabled[i] ? glEnable : glDisable)(switches[i]);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

bool GLContext::ReadPresentedPixels(int* width, int* height, std::vector<uint8_t>* pixels) {
  if (layer_ == nullptr) return false;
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
