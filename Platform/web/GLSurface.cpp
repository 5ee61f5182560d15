// GL surface in a browser: an EGL context on the page's canvas (emscripten starts
// its GL ES 1.x emulation for EGL contexts). The canvas is the drawable: the view
// draws straight into it and the browser shows it when the frame callback returns,
// so present has nothing to copy.
#include "Platform/GLSurface.h"

#include "Platform/web/Canvas.h"

#include <EGL/egl.h>

namespace Platform {
namespace {

GLContext* currentContext = nullptr;
EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface surface = EGL_NO_SURFACE;
EGLConfig config = nullptr;

bool OpenCanvasSurface(std::string* error) {
  display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    *error = "WebGL (no EGL display)";
    return false;
  }
  const EGLint attributes[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 0,
                               EGL_DEPTH_SIZE, 0, EGL_STENCIL_SIZE, 0, EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
    *error = "WebGL (no EGL configuration)";
    return false;
  }
  surface = eglCreateWindowSurface(display, config, 0, nullptr);
  if (surface == EGL_NO_SURFACE) {
    *error = "WebGL (no canvas surface)";
    return false;
  }
  return true;
}

EGLContext CreateContext(std::string* error) {
  // Version 2 is WebGL 1, on which the emulation provides 1.x.
  const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
    *error = "WebGL (the browser refused a context)";
    return EGL_NO_CONTEXT;
  }
  return context;
}

}  // namespace

// The canvas is the page's one: a layer has nothing of its own here.
struct Layer::Backend {};

struct GLContext::Backend {
  EGLContext eglContext = EGL_NO_CONTEXT;
};

Layer::Layer() = default;
Layer::~Layer() = default;

// The canvas stays readable as a framebuffer until the frame callback returns.
bool Layer::drawsIntoWindow() const { return false; }

GLContext* GLContext::Create(int api, Layer* layer, std::string* error) {
  if (api != 1 || layer == nullptr) {
    *error = "OpenGL ES 1.1 (no canvas to draw in)";
    return nullptr;
  }
  if (surface == EGL_NO_SURFACE && !OpenCanvasSurface(error)) return nullptr;
  EGLContext egl = CreateContext(error);
  if (egl == EGL_NO_CONTEXT) return nullptr;
  if (!GLES::LoadFramebufferExtension(error)) {
    eglDestroyContext(display, egl);
    return nullptr;
  }
  GLContext* context = new GLContext();
  context->backend_->eglContext = egl;
  currentContext = context;
  return context;
}

GLContext::GLContext() : backend_(std::make_unique<Backend>()) {}

GLContext::~GLContext() {
  if (currentContext == this) SetCurrentContext(nullptr);
  eglDestroyContext(display, backend_->eglContext);
}

bool GLContext::SetCurrentContext(GLContext* context) {
  if (context == nullptr) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    currentContext = nullptr;
    return true;
  }
  if (!eglMakeCurrent(display, surface, surface, context->backend_->eglContext)) return false;
  currentContext = context;
  return true;
}

GLContext* GLContext::CurrentContext() { return currentContext; }

bool GLContext::RenderbufferStorageFromDrawable(GLenum, Layer* layer) {
  if (layer == nullptr || layer->pixelWidth() <= 0 || layer->pixelHeight() <= 0) return false;
  layer_ = layer;
  GLES::UseDrawableForBoundRenderbuffer(layer->pixelWidth(), layer->pixelHeight());
  return true;
}

bool GLContext::PresentRenderbuffer(GLenum) {
  if (layer_ == nullptr) return false;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &presentedFramebuffer_);
  scaled_ = {};
  return true;
}

// The browser clears the canvas once it has shown it.
int GLContext::BackBufferAge() const { return 0; }

// The canvas is the page's to show: nothing is read back.
bool GLContext::CanScaleUpOnPresent() const { return false; }

bool GLContext::ReadKeptPicture(int*, int*, std::vector<uint8_t>*) const { return false; }

}  // namespace Platform
