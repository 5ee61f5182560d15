// OpenGL ES 1.1 through SDL2: the version check and the extension's entry points.
// A renderbuffer may stand for the window's own framebuffer (UseWindowForBoundRenderbuffer):
// the entry points that see it are wrapped so that the view's framebuffer object,
// once that renderbuffer is attached, is the window's framebuffer 0.
#include "Platform/GLES.h"

#include <GL/glx.h>
#include <SDL2/SDL.h>
#include <malloc.h>

#include <cstring>

namespace Platform::GLES {

namespace {

// A context made through GLX (the show's own window) is not SDL's: GLX knows its
// entry points.
template <typename T>
bool Lookup(T& slot, const char* name) {
  if (glXGetCurrentContext() != nullptr)
    slot = reinterpret_cast<T>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  else
    slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return slot != nullptr;
}

// The driver's own entry points behind the wrapped ones.
PFNGLBINDFRAMEBUFFEROESPROC DriverBindFramebuffer;
PFNGLFRAMEBUFFERRENDERBUFFEROESPROC DriverFramebufferRenderbuffer;
PFNGLGETRENDERBUFFERPARAMETERIVOESPROC DriverGetRenderbufferParameteriv;
PFNGLDELETEFRAMEBUFFERSOESPROC DriverDeleteFramebuffers;
PFNGLDELETERENDERBUFFERSOESPROC DriverDeleteRenderbuffers;

// The renderbuffer that stands for the window, the framebuffer object that stands
// for the window's framebuffer once it is attached, and the window's size.
struct Drawable {
  GLuint renderbuffer = 0;
  GLuint framebuffer = 0;
  GLint width = 0, height = 0;
} drawable;

GLuint Bound(GLenum binding) {
  GLint name = 0;
  glGetIntegerv(binding, &name);
  return static_cast<GLuint>(name);
}

void GL_APIENTRY BindFramebuffer(GLenum target, GLuint framebuffer) {
  DriverBindFramebuffer(target, framebuffer != 0 && framebuffer == drawable.framebuffer ? 0 : framebuffer);
}

// Attaching the window's renderbuffer makes the bound framebuffer the window's.
void GL_APIENTRY FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                         GLuint renderbuffer) {
  if (renderbuffer == 0 || renderbuffer != drawable.renderbuffer) {
    DriverFramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
    return;
  }
  drawable.framebuffer = Bound(GL_FRAMEBUFFER_BINDING_OES);
  DriverBindFramebuffer(target, 0);
}

void GL_APIENTRY GetRenderbufferParameteriv(GLenum target, GLenum name, GLint* value) {
  const bool window = drawable.renderbuffer != 0 && Bound(GL_RENDERBUFFER_BINDING_OES) == drawable.renderbuffer;
  if (window && name == GL_RENDERBUFFER_WIDTH_OES)
    *value = drawable.width;
  else if (window && name == GL_RENDERBUFFER_HEIGHT_OES)
    *value = drawable.height;
  else
    DriverGetRenderbufferParameteriv(target, name, value);
}

void GL_APIENTRY DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  for (GLsizei i = 0; i < n; ++i)
    if (framebuffers[i] != 0 && framebuffers[i] == drawable.framebuffer) drawable.framebuffer = 0;
  DriverDeleteFramebuffers(n, framebuffers);
}

void GL_APIENTRY DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  for (GLsizei i = 0; i < n; ++i)
    if (renderbuffers[i] != 0 && renderbuffers[i] == drawable.renderbuffer) drawable = Drawable();
  DriverDeleteRenderbuffers(n, renderbuffers);
}

}  // namespace

void UseWindowForBoundRenderbuffer(int width, int height) {
  drawable.renderbuffer = Bound(GL_RENDERBUFFER_BINDING_OES);
  drawable.width = width;
  drawable.height = height;
}

void KeepLargeAllocationsMapped() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

bool LoadFramebufferExtension(std::string* missing) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr || std::strncmp(version, "OpenGL ES-CM 1.", 15) != 0) {
    *missing = "OpenGL ES 1.1 (the context reports \"" + std::string(version ? version : "nothing") + "\")";
    return false;
  }
  if (!HasExtension("GL_OES_framebuffer_object")) {
    *missing = "the GL_OES_framebuffer_object extension";
    return false;
  }
  bool ok = true;
  ok &= Lookup(GenFramebuffersOES, "glGenFramebuffersOES");
  ok &= Lookup(GenRenderbuffersOES, "glGenRenderbuffersOES");
  ok &= Lookup(DriverBindFramebuffer, "glBindFramebufferOES");
  ok &= Lookup(BindRenderbufferOES, "glBindRenderbufferOES");
  ok &= Lookup(RenderbufferStorageOES, "glRenderbufferStorageOES");
  ok &= Lookup(DriverFramebufferRenderbuffer, "glFramebufferRenderbufferOES");
  ok &= Lookup(FramebufferTexture2DOES, "glFramebufferTexture2DOES");
  ok &= Lookup(DriverGetRenderbufferParameteriv, "glGetRenderbufferParameterivOES");
  ok &= Lookup(CheckFramebufferStatusOES, "glCheckFramebufferStatusOES");
  ok &= Lookup(DriverDeleteFramebuffers, "glDeleteFramebuffersOES");
  ok &= Lookup(DriverDeleteRenderbuffers, "glDeleteRenderbuffersOES");
  if (!ok) {
    *missing = "the entry points of GL_OES_framebuffer_object";
    return false;
  }
  drawable = Drawable();  // a new context knows no window renderbuffer yet
  BindFramebufferOES = BindFramebuffer;
  FramebufferRenderbufferOES = FramebufferRenderbuffer;
  GetRenderbufferParameterivOES = GetRenderbufferParameteriv;
  DeleteFramebuffersOES = DeleteFramebuffers;
  DeleteRenderbuffersOES = DeleteRenderbuffers;
  return true;
}

}  // namespace Platform::GLES
