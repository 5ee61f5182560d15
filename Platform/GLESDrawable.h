// For the GL ES backends only: the bookkeeping behind UseDrawableForBoundRenderbuffer.
// Each backend wraps its driver's framebuffer entry points with these, so that the
// view's framebuffer object, once the drawable's renderbuffer is attached to it, is
// the window's (or the canvas's) framebuffer 0.
#pragma once

#include "Platform/GLES.h"

namespace Platform::GLES::Drawable {

// The framebuffer the driver should bind for `framebuffer`.
GLuint FramebufferToBind(GLuint framebuffer);
// True when `renderbuffer` is the drawable's: the bound framebuffer now stands for
// framebuffer 0, which the caller binds instead of attaching anything.
bool Attach(GLuint renderbuffer);
// The drawable's width or height while its renderbuffer is bound; false otherwise.
bool Parameter(GLenum name, GLint* value);
// Deleting the framebuffer or the renderbuffer ends what it stood for.
void ForgetFramebuffers(GLsizei n, const GLuint* framebuffers);
void ForgetRenderbuffers(GLsizei n, const GLuint* renderbuffers);
// A new context knows no drawable yet.
void Reset();

}  // namespace Platform::GLES::Drawable
