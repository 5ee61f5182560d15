// OpenGL ES 1.1 through SDL2: the version check and the extension's entry points.
// A renderbuffer may stand for the window's own framebuffer (UseDrawableForBoundRenderbuffer):
// the entry points that see it are wrapped so that the view's framebuffer object,
// once that renderbuffer is attached, is the window's framebuffer 0.
#include "Platform/GLES.h"
#include "Platform/FrameDamage.h"
#include "Platform/GLESDrawable.h"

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

void GL_APIENTRY BindFramebuffer(GLenum target, GLuint framebuffer) {
  DriverBindFramebuffer(target, Drawable::FramebufferToBind(framebuffer));
}

void GL_APIENTRY FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                         GLuint renderbuffer) {
  if (Drawable::Attach(renderbuffer))
    DriverBindFramebuffer(target, 0);
  else
    DriverFramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
}

void GL_APIENTRY GetRenderbufferParameteriv(GLenum target, GLenum name, GLint* value) {
  if (!Drawable::Parameter(name, value)) DriverGetRenderbufferParameteriv(target, name, value);
}

void GL_APIENTRY DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  Drawable::ForgetFramebuffers(n, framebuffers);
  DriverDeleteFramebuffers(n, framebuffers);
}

void GL_APIENTRY DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  Drawable::ForgetRenderbuffers(n, renderbuffers);
  DriverDeleteRenderbuffers(n, renderbuffers);
}

}  // namespace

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
  Drawable::Reset();
  BindFramebufferOES = BindFramebuffer;
  FramebufferRenderbufferOES = FramebufferRenderbuffer;
  GetRenderbufferParameterivOES = GetRenderbufferParameteriv;
  DeleteFramebuffersOES = DeleteFramebuffers;
  DeleteRenderbuffersOES = DeleteRenderbuffers;
  return true;
}

}  // namespace Platform::GLES

// The driver's draw entry points, wrapped at link time (-Wl,--wrap, see CMakeLists.txt)
// so that every draw of ours, whatever file makes it, marks a tracked frame's damage.
extern "C" {
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  Platform::GLES::NoteDrawArrays(mode, first, count);
  __real_glDrawArrays(mode, first, count);
}

void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  Platform::GLES::NoteDrawElements(mode, count, type, indices);
  __real_glDrawElements(mode, count, type, indices);
}
}
