// OpenGL ES 1.1 for the show: the core API from Mesa's libGLESv1_CM and the
// GL_OES_framebuffer_object entry points, which are not exported and must be
// looked up once a context exists (LoadFramebufferExtension).
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::GLES {

extern PFNGLGENFRAMEBUFFERSOESPROC GenFramebuffersOES;
extern PFNGLGENRENDERBUFFERSOESPROC GenRenderbuffersOES;
extern PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES;
extern PFNGLBINDRENDERBUFFEROESPROC BindRenderbufferOES;
extern PFNGLRENDERBUFFERSTORAGEOESPROC RenderbufferStorageOES;
extern PFNGLFRAMEBUFFERRENDERBUFFEROESPROC FramebufferRenderbufferOES;
extern PFNGLFRAMEBUFFERTEXTURE2DOESPROC FramebufferTexture2DOES;
extern PFNGLGETRENDERBUFFERPARAMETERIVOESPROC GetRenderbufferParameterivOES;
extern PFNGLCHECKFRAMEBUFFERSTATUSOESPROC CheckFramebufferStatusOES;
extern PFNGLDELETEFRAMEBUFFERSOESPROC DeleteFramebuffersOES;
extern PFNGLDELETERENDERBUFFERSOESPROC DeleteRenderbuffersOES;

// The bound framebuffer's width x height pixels as RGBA, top row first (GL counts
// rows bottom-up).
void ReadPixelsTopRowFirst(int width, int height, std::vector<uint8_t>* pixels);

// A texture holding one frame texel for pixel, to draw it back unchanged.
struct FrameTexture {
  GLuint name = 0;
  int width = 0, height = 0;            // the texture's size
  int frameWidth = 0, frameHeight = 0;  // the part a frame fills, from its corner
};
// Gives `texture` RGBA storage for a frame of width x height pixels, sampled nearest:
// exactly that size where GL allows any size, else the next powers of two. Storage
// of a fitting size is kept. Leaves the texture bound.
void MakeFrameTexture(FrameTexture* texture, int width, int height);
// Draws the frame over the whole viewport, each pixel taking its own texel unchanged
// (no blending, the colour takes no part). It binds the texture, enables texturing,
// sets the vertex and texture-coordinate arrays and disables the colour array; the
// matrices and the texture environment are left as they were.
void DrawFrameTexture(const FrameTexture& texture);
// The same, each pixel's texel going through the current colour, texture
// environment and blending instead: a layer added over the frame.
void BlendFrameTexture(const FrameTexture& texture);

// A frame texture with the framebuffer object that draws into it.
struct FrameLayer {
  FrameTexture texture;
  GLuint framebuffer = 0;
};
// Gives `layer` a texture for a frame of width x height pixels and a framebuffer
// drawing into it, and binds that framebuffer; false, with the layer gone and
// `fallback` bound, when GL cannot draw into it.
bool BindFrameLayer(FrameLayer* layer, int width, int height, GLuint fallback);
void DestroyFrameLayer(FrameLayer* layer);

// The bound renderbuffer stands for the window's own framebuffer (in a browser, the
// canvas). Attaching it to a framebuffer object makes that object framebuffer 0 from
// then on (binding it binds the window's), and its size reads as width x height.
// Deleting the renderbuffer ends this.
void UseDrawableForBoundRenderbuffer(int width, int height);

// Mesa's software rasterizer allocates large per-draw buffers; with glibc's dynamic
// mmap threshold each frame would map and unmap them, and the page faults cost more
// than the drawing. Call once at start-up, before any GL work.
void KeepLargeAllocationsMapped();

// Whether the current context has the extension `name`.
bool HasExtension(const char* name);

// Needs a current context. False, with what is missing in `missing`, when the
// context is not OpenGL ES 1.x or lacks the framebuffer-object extension.
bool LoadFramebufferExtension(std::string* missing);

}  // namespace Platform::GLES

// Call sites keep the extension's own names.
#define glGenFramebuffersOES Platform::GLES::GenFramebuffersOES
#define glGenRenderbuffersOES Platform::GLES::GenRenderbuffersOES
#define glBindFramebufferOES Platform::GLES::BindFramebufferOES
#define glBindRenderbufferOES Platform::GLES::BindRenderbufferOES
#define glRenderbufferStorageOES Platform::GLES::RenderbufferStorageOES
#define glFramebufferRenderbufferOES Platform::GLES::FramebufferRenderbufferOES
#define glFramebufferTexture2DOES Platform::GLES::FramebufferTexture2DOES
#define glGetRenderbufferParameterivOES Platform::GLES::GetRenderbufferParameterivOES
#define glCheckFramebufferStatusOES Platform::GLES::CheckFramebufferStatusOES
#define glDeleteFramebuffersOES Platform::GLES::DeleteFramebuffersOES
#define glDeleteRenderbuffersOES Platform::GLES::DeleteRenderbuffersOES
