#include "Platform/GLSurface.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace Platform {
namespace {

GLContext* currentContext = nullptr;

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// What present changes and puts back, so the frame finds its state as it left it.
struct SavedState {
  GLint framebuffer, renderbuffer, texture, matrixMode, viewport[4];
  GLboolean blend, texture2D, vertexArray, texCoordArray, colorArray;
  GLfloat color[4];
  GLint vertexSize, vertexType, vertexStride, texSize, texType, texStride;
  void* vertexPointer;
  void* texPointer;

  void Save() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetIntegerv(GL_VIEWPORT, viewport);
    blend = glIsEnabled(GL_BLEND);
    texture2D = glIsEnabled(GL_TEXTURE_2D);
    vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    colorArray = glIsEnabled(GL_COLOR_ARRAY);
    glGetFloatv(GL_CURRENT_COLOR, color);
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &vertexSize);
    glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &vertexType);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &vertexStride);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertexPointer);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &texSize);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_TYPE, &texType);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &texStride);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &texPointer);
  }

  static void Toggle(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }
  static void ToggleClient(GLenum array, GLboolean on) {
    on ? glEnableClientState(array) : glDisableClientState(array);
  }

  void Restore() const {
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    Toggle(GL_BLEND, blend);
    Toggle(GL_TEXTURE_2D, texture2D);
    ToggleClient(GL_VERTEX_ARRAY, vertexArray);
    ToggleClient(GL_TEXTURE_COORD_ARRAY, texCoordArray);
    ToggleClient(GL_COLOR_ARRAY, colorArray);
    glColor4f(color[0], color[1], color[2], color[3]);
    glVertexPointer(vertexSize, vertexType, vertexStride, vertexPointer);
    glTexCoordPointer(texSize, texType, texStride, texPointer);
    glMatrixMode(matrixMode);
  }
};

}  // namespace

void Layer::FitInto(int windowWidth, int windowHeight) {
  const int unit = std::max(1, std::min(windowWidth / 2, windowHeight / 3));
  width_ = unit * 2;
  height_ = unit * 3;
  x_ = (windowWidth - width_) / 2;
  y_ = (windowHeight - height_) / 2;
}

GLContext* GLContext::Create(int api, SDL_Window* window, std::string* error) {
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
  SavedState saved;
  saved.Save();
  presentedFramebuffer_ = saved.framebuffer;
  DrawIntoWindow(saved.framebuffer);
  saved.Restore();
  SDL_GL_SwapWindow(window_);
  return true;
}

void GLContext::DrawIntoWindow(GLint framebuffer) {
  const int w = layer_->pixelWidth(), h = layer_->pixelHeight();
  const int needed = NextPowerOfTwo(std::max(w, h));
  if (presentTexture_ == 0 || textureSize_ != needed) {
    if (presentTexture_ == 0) glGenTextures(1, &presentTexture_);
    glBindTexture(GL_TEXTURE_2D, presentTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, needed, needed, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    textureSize_ = needed;
  }
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
  glBindTexture(GL_TEXTURE_2D, presentTexture_);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);

  int windowW = 0, windowH = 0;
  SDL_GL_GetDrawableSize(window_, &windowW, &windowH);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
  glViewport(0, 0, windowW, windowH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The layer's area, bottom-up as GL counts rows.
  glViewport(layer_->originX(), windowH - layer_->originY() - h, w, h);

  const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  const GLfloat s = static_cast<GLfloat>(w) / needed, t = static_cast<GLfloat>(h) / needed;
  const GLfloat texcoords[] = {0, 0, s, 0, 0, t, s, t};
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glColor4f(1, 1, 1, 1);
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
}

bool GLContext::ReadPresentedPixels(int* width, int* height, std::vector<uint8_t>* pixels) {
  if (layer_ == nullptr) return false;
  const int w = layer_->pixelWidth(), h = layer_->pixelHeight();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, presentedFramebuffer_);
  std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, bound);
  pixels->resize(bottomUp.size());
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) std::copy_n(bottomUp.data() + (h - 1 - y) * row, row, pixels->data() + y * row);
  for (size_t i = 3; i < pixels->size(); i += 4) (*pixels)[i] = 255;  // the surface is opaque
  *width = w;
  *height = h;
  return true;
}

}  // namespace Platform
