// OpenGL ES 1.1 in a browser: emscripten's legacy GL emulation over WebGL 1. The
// framebuffer entry points are WebGL's own (no suffix); the view's framebuffer
// whose colour comes from the drawable is the canvas itself (WebGL refuses an RGBA8
// renderbuffer, and drawing straight into the canvas saves a full-screen pass).
#include "Platform/GLES.h"
#include "Platform/GLESDrawable.h"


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

void BindFramebuffer(GLenum target, GLuint framebuffer) {
  glBindFramebuffer(target, Drawable::FramebufferToBind(framebuffer));
}

// Attaching the drawable makes its framebuffer the canvas from now on.
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer) {
  if (Drawable::Attach(renderbuffer))
    glBindFramebuffer(target, 0);
  else
    glFramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
}

void GetRenderbufferParameteriv(GLenum target, GLenum name, GLint* value) {
  if (!Drawable::Parameter(name, value)) glGetRenderbufferParameteriv(target, name, value);
}

void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  Drawable::ForgetFramebuffers(n, framebuffers);
  glDeleteFramebuffers(n, framebuffers);
}

void DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  Drawable::ForgetRenderbuffers(n, renderbuffers);
  glDeleteRenderbuffers(n, renderbuffers);
}

}  // namespace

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
