// OpenGL ES 1.1 in a browser: emscripten's legacy GL emulation over WebGL 1. The
// framebuffer entry points are WebGL's own (no suffix); the view's framebuffer
// whose colour comes from the drawable is the canvas itself (WebGL refuses an RGBA8
// renderbuffer, and drawing straight into the canvas saves a full-screen pass).
// glDrawElements is wrapped at link time: the emulation's needs its index list padded.
#include "Platform/GLES.h"
#include "Platform/GLESDrawable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The link wraps glDrawElements and glTexImage2D (-Wl,--wrap): every call in the
// program comes here, and __real_... is the emulation's own.
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels);
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels);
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

namespace {

// The triangle modes, where repeating an index only adds triangles with two equal
// corners, which cover no pixel.
bool PaddingDrawsNothing(GLenum mode) {
  return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
}

std::vector<uint16_t> paddedIndices;

}  // namespace

// The emulation draws client-side arrays from a copy of their first `count`
// vertices, `count` being the number of indices: a list that skips vertices (the
// particle systems leave out their dead quads) reaches past the copy into whatever
// an earlier draw left there, and draws it as huge flat triangles. A list padded to
// as many indices as its highest vertex needs gets a copy that covers it; the padding
// repeats the last index.
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (count > 0 && type == GL_UNSIGNED_SHORT && PaddingDrawsNothing(mode)) {
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    const auto* listed = static_cast<const uint16_t*>(indices);
    const GLsizei needed = elementBuffer == 0 ? *std::max_element(listed, listed + count) + 1 : 0;
    if (needed > count) {
      paddedIndices.assign(listed, listed + count);
      paddedIndices.resize(needed, listed[count - 1]);
      __real_glDrawElements(mode, needed, type, paddedIndices.data());
      return;
    }
  }
  __real_glDrawElements(mode, count, type, indices);
}

// The browser holds GL calls until a flush, and the first is the first frame's: the
// page's own thread then waits while the GPU process uploads every picture of the
// start-up. Flushed after each big one, the uploads go on beside the rest of it.
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
  __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
  constexpr GLsizei kBigPicture = 256 * 256;
  if (pixels != nullptr && width * height >= kBigPicture) glFlush();
}
