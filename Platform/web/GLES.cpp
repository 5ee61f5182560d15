// OpenGL ES 1.1 in a browser: emscripten's legacy GL emulation over WebGL 1. The
// framebuffer entry points are WebGL's own (no suffix); the view's framebuffer
// whose colour comes from the drawable is the canvas itself (WebGL refuses an RGBA8
// renderbuffer, and drawing straight into the canvas saves a full-screen pass).
#include "Platform/GLES.h"

#include "Platform/web/Canvas.h"

#include <cstring>

extern "C" {
void glGenFramebuffers(GLsizei n, GLuint* framebuffers);
void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers);
void glBindFramebuffer(GLenum target, GLuint framebuffer);
void glBindRenderbuffer(GLenum target, GLuint renderbuffer);
void glRenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height);
void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer);
void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level);
void glGetRenderbufferParameteriv(GLenum target, GLenum name, GLint* value);
GLenum glCheckFramebufferStatus(GLenum target);
void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);
}

namespace Platform::GLES {

namespace {

// The renderbuffer that stands for the canvas, its framebuffer and its size.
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

void BindFramebuffer(GLenum target, GLuint framebuffer) {
  glBindFramebuffer(target, framebuffer != 0 && framebuffer == drawable.framebuffer ? 0 : framebuffer);
}

// Attaching the drawable makes its framebuffer the canvas from now on.
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer) {
  if (renderbuffer == 0 || renderbuffer != drawable.renderbuffer) {
    glFramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
    return;
  }
  drawable.framebuffer = Bound(GL_FRAMEBUFFER_BINDING_OES);
  glBindFramebuffer(target, 0);
}

void GetRenderbufferParameteriv(GLenum target, GLenum name, GLint* value) {
  if (drawable.renderbuffer == 0 || Bound(GL_RENDERBUFFER_BINDING_OES) != drawable.renderbuffer) {
    glGetRenderbufferParameteriv(target, name, value);
  } else if (name == GL_RENDERBUFFER_WIDTH_OES) {
    *value = drawable.width;
  } else if (name == GL_RENDERBUFFER_HEIGHT_OES) {
    *value = drawable.height;
  } else {
    glGetRenderbufferParameteriv(target, name, value);
  }
}

void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  for (GLsizei i = 0; i < n; ++i)
    if (framebuffers[i] == drawable.framebuffer) drawable.framebuffer = 0;
  glDeleteFramebuffers(n, framebuffers);
}

void DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  for (GLsizei i = 0; i < n; ++i)
    if (renderbuffers[i] == drawable.renderbuffer) drawable = Drawable();
  glDeleteRenderbuffers(n, renderbuffers);
}

}  // namespace

void UseCanvasForBoundRenderbuffer(int width, int height) {
  drawable.renderbuffer = Bound(GL_RENDERBUFFER_BINDING_OES);
  drawable.width = width;
  drawable.height = height;
}

// Nothing to tune: the browser's allocator is not glibc's.
void KeepLargeAllocationsMapped() {}

bool LoadFramebufferExtension(std::string* missing) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr || std::strstr(version, "WebGL") == nullptr) {
    *missing = "WebGL (the context reports \"" + std::string(version ? version : "nothing") + "\")";
    return false;
  }
  if (!HasExtension("GL_EXT_framebuffer_object")) {
    *missing = "framebuffer objects (GL_EXT_framebuffer_object)";
    return false;
  }
  GenFramebuffersOES = glGenFramebuffers;
  GenRenderbuffersOES = glGenRenderbuffers;
  BindFramebufferOES = BindFramebuffer;
  BindRenderbufferOES = glBindRenderbuffer;
  RenderbufferStorageOES = glRenderbufferStorage;
  FramebufferRenderbufferOES = FramebufferRenderbuffer;
  FramebufferTexture2DOES = glFramebufferTexture2D;
  GetRenderbufferParameterivOES = GetRenderbufferParameteriv;
  CheckFramebufferStatusOES = glCheckFramebufferStatus;
  DeleteFramebuffersOES = DeleteFramebuffers;
  DeleteRenderbuffersOES = DeleteRenderbuffers;
  return true;
}

}  // namespace Platform::GLES
