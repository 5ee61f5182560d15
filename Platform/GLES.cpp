// The GL ES helpers that need only a current context, whatever made it.
#include "Platform/GLES.h"
#include "Platform/FrameDamage.h"
#include "Platform/GLESDrawable.h"

#include <algorithm>
#include <cstring>

namespace Platform::GLES {

// Each backend points them at its own entry points once a context exists.
PFNGLGENFRAMEBUFFERSOESPROC GenFramebuffersOES;
// Being globals, the pointers start null, and the gl...OES macros in the header call straight
// through them, so none of those calls may run before a backend has set them.
PFNGLGENRENDERBUFFERSOESPROC GenRenderbuffersOES;
PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES;
PFNGLBINDRENDERBUFFEROESPROC BindRenderbufferOES;
PFNGLRENDERBUFFERSTORAGEOESPROC RenderbufferStorageOES;
PFNGLFRAMEBUFFERRENDERBUFFEROESPROC FramebufferRenderbufferOES;
PFNGLFRAMEBUFFERTEXTURE2DOESPROC FramebufferTexture2DOES;
PFNGLGETRENDERBUFFERPARAMETERIVOESPROC GetRenderbufferParameterivOES;
PFNGLCHECKFRAMEBUFFERSTATUSOESPROC CheckFramebufferStatusOES;
PFNGLDELETEFRAMEBUFFERSOESPROC DeleteFramebuffersOES;
PFNGLDELETERENDERBUFFERSOESPROC DeleteRenderbuffersOES;

namespace {

// Whole-word match in the space-separated extension string.
bool HasExtensionIn(const char* all, const char* name) {
  const size_t n = std::strlen(name);
  // A hit inside a longer word is skipped: GL_OES_texture is found at the start of
  // GL_OES_texture_npot, but the next character is an underscore, so the search goes on behind it.
  for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool startOk = p == all || p[-1] == ' ';
    const bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace

// Read straight into the caller's buffer and turned over in place: a buffer kept from
// frame to frame needs no new memory (a video reads every frame).
void ReadPixelsTopRowFirst(int width, int height, std::vector<uint8_t>* pixels) {
  const size_t row = static_cast<size_t>(width) * 4;
  pixels->resize(row * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
  uint8_t chunk[4096];
  // Row y trades places with its mirror row, so half the height is enough: with 5 rows, 0 swaps
  // with 4 and 1 with 3, and row 2 stays where it is.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* top = pixels->data() + y * row;
    uint8_t* bottom = pixels->data() + (height - 1 - y) * row;
    // A row wider than the stack buffer goes in pieces: 1200 pixels are 4800 bytes, swapped as
    // 4096 and then 704.
    for (size_t x = 0; x < row; x += sizeof chunk) {
      const size_t n = std::min(sizeof chunk, row - x);
      std::memcpy(chunk, top + x, n);
      std::memcpy(top + x, bottom + x, n);
      std::memcpy(bottom + x, chunk, n);
    }
  }
}

void MakeFrameTexture(FrameTexture* texture, int width, int height) {
  int w = width, h = height;
  // Without the extension a 320 x 480 frame gets 512 x 512 storage and fills only its corner.
  if (!HasExtension("GL_OES_texture_npot")) {
    for (w = 1; w < width;) w *= 2;
    for (h = 1; h < height;) h *= 2;
  }
  // Set before the early return below, because frames of different sizes can share one storage
  // size: 300 x 400 also rounds up to 512 x 512.
  texture->frameWidth = width;
  texture->frameHeight = height;
  if (texture->name == 0) glGenTextures(1, &texture->name);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  if (w == texture->width && h == texture->height) return;
  // The null pointer allocates storage without filling it, so the texels are undefined until
  // something is drawn or copied in.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete and texturing with it would not work.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  texture->width = w;
  texture->height = h;
}

namespace {

// Vertices in the viewport's unit square with their texture coordinates, drawn with
// the frame's texture, the texture environment and blending as they are.
void DrawFrameVertices(const FrameTexture& texture, GLenum mode, const GLfloat* corners, const GLfloat* texcoords,
                       GLsizei count) {
  // The pushes below change the matrix mode, so the caller's is saved here and put back last.
  GLint matrixMode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // With both matrices at identity the vertices are already clip coordinates, and -1 to 1 spans
  // the viewport.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // With the colour array off, one current colour holds for the whole draw, which is what
  // BlendFrameTexture tints or fades with.
  glDisableClientState(GL_COLOR_ARRAY);
  // These are client-memory pointers, read during glDrawArrays; a bound GL_ARRAY_BUFFER would turn
  // them into offsets. They stay set on return, so the next draw must set its own.
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
  glDrawArrays(mode, 0, count);

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(matrixMode));
}

// The frame's quad over the whole viewport, texel for pixel.
void DrawFrameQuad(const FrameTexture& texture) {
  static const GLfloat corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // Only the part the frame fills is sampled: 320 of 512 texels gives s = 0.625, and 480 of 512
  // gives t = 0.9375.
  const GLfloat s = static_cast<GLfloat>(texture.frameWidth) / texture.width;
  const GLfloat t = static_cast<GLfloat>(texture.frameHeight) / texture.height;
  const GLfloat texcoords[8] = {0, 0, s, 0, 0, t, s, t};
  DrawFrameVertices(texture, GL_TRIANGLE_STRIP, corners, texcoords, 4);
}

}  // namespace

void DrawFrameTexture(const FrameTexture& texture) {
  GLint envMode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  // Blending is still off on return; only the environment mode is put back.
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  DrawFrameQuad(texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
}

void RestoreFrameTexture(const FrameTexture& texture, FrameDamage* damage) {
  if (damage->all()) return DrawFrameTexture(texture);
  const std::vector<int>& rects = damage->Rectangles();
  // Every rectangle as two triangles in the viewport's unit square, each pixel taking
  // the texel under its centre: exact, the texture being sampled nearest.
  const size_t quads = rects.size() / 4;
  // The vertex arrays belong to the damage object, so their capacity is reused from one call to
  // the next.
  std::vector<GLfloat>& corners = damage->corners;
  std::vector<GLfloat>& texcoords = damage->texcoords;
  // Six vertices of two floats make 12 per rectangle. With no rectangles, the draw below has a
  // count of 0 and changes no pixel.
  corners.resize(quads * 12);
  texcoords.resize(quads * 12);
  const float w = static_cast<float>(damage->width()), h = static_cast<float>(damage->height());
  for (size_t q = 0; q < quads; ++q) {
    const int* r = &rects[q * 4];
    const float x[2] = {static_cast<float>(r[0]), static_cast<float>(r[0] + r[2])};
    const float y[2] = {static_cast<float>(r[1]), static_cast<float>(r[1] + r[3])};
    static const int kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 6; ++k) {
      const float px = x[kCorners[k][0]], py = y[kCorners[k][1]];
      // Positions divide by the damage's size, texture coordinates by the texture's, which may be
      // larger: x = 80 in a 320-wide frame lands at -0.5 and reads from 80 / 512 = 0.15625.
      corners[q * 12 + k * 2] = px / w * 2 - 1;
      corners[q * 12 + k * 2 + 1] = py / h * 2 - 1;
      texcoords[q * 12 + k * 2] = px / static_cast<float>(texture.width);
      texcoords[q * 12 + k * 2 + 1] = py / static_cast<float>(texture.height);
    }
  }
  GLint envMode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  DrawFrameVertices(texture, GL_TRIANGLES, corners.data(), texcoords.data(), static_cast<GLsizei>(quads * 6));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
}

void BlendFrameTexture(const FrameTexture& texture) { DrawFrameQuad(texture); }

bool BindFrameLayer(FrameLayer* layer, int width, int height, GLuint fallback) {
  // An unchanged size needs only the bind; the layer's earlier picture is still in it.
  if (layer->framebuffer != 0 && layer->texture.frameWidth == width && layer->texture.frameHeight == height) {
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, layer->framebuffer);
    return true;
  }
  MakeFrameTexture(&layer->texture, width, height);
  if (layer->framebuffer == 0) glGenFramebuffersOES(1, &layer->framebuffer);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, layer->framebuffer);
  glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, layer->texture.name, 0);
  if (glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) return true;
  // Binding the fallback first means the framebuffer being deleted is no longer bound, so the
  // deletion leaves the binding alone.
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, fallback);
  DestroyFrameLayer(layer);
  return false;
}

void DestroyFrameLayer(FrameLayer* layer) {
  // GL ignores the name 0 in both deletions, so a layer that was never built can be passed. The
  // reset to zeros lets BindFrameLayer build it afresh.
  glDeleteFramebuffersOES(1, &layer->framebuffer);
  glDeleteTextures(1, &layer->texture.name);
  *layer = FrameLayer();
}

bool HasExtension(const char* name) {
  // glGetString gives null when no context is current, which counts as not having the extension.
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions != nullptr && HasExtensionIn(extensions, name);
}

namespace {

// The renderbuffer that stands for the drawable, the framebuffer object that stands
// for framebuffer 0 once it is attached, and the drawable's size.
struct DrawableNames {
  GLuint renderbuffer = 0;
  GLuint framebuffer = 0;
  GLint width = 0, height = 0;
} drawable;

GLuint Bound(GLenum binding) {
  GLint name = 0;
  glGetIntegerv(binding, &name);
  return static_cast<GLuint>(name);
}

}  // namespace

void UseDrawableForBoundRenderbuffer(int width, int height) {
  // The renderbuffer must already be bound here, since its name is what Attach, Parameter and
  // ForgetRenderbuffers compare against later.
  drawable.renderbuffer = Bound(GL_RENDERBUFFER_BINDING_OES);
  drawable.width = width;
  drawable.height = height;
}

namespace Drawable {

GLuint FramebufferToBind(GLuint framebuffer) {
  // If Attach recorded framebuffer 3, then 3 becomes 0 and any other name passes through
  // unchanged.
  return framebuffer != 0 && framebuffer == drawable.framebuffer ? 0 : framebuffer;
}

bool Attach(GLuint renderbuffer) {
  if (renderbuffer == 0 || renderbuffer != drawable.renderbuffer) return false;
  // Reads the current binding, so the caller must bind framebuffer 0 only after this returns.
  drawable.framebuffer = Bound(GL_FRAMEBUFFER_BINDING_OES);
  return true;
}

bool Parameter(GLenum name, GLint* value) {
  if (drawable.renderbuffer == 0 || Bound(GL_RENDERBUFFER_BINDING_OES) != drawable.renderbuffer) return false;
  if (name == GL_RENDERBUFFER_WIDTH_OES)
    *value = drawable.width;
  else if (name == GL_RENDERBUFFER_HEIGHT_OES)
    *value = drawable.height;
  else
    return false;
  return true;
}

// GL may hand out a deleted name again; a remembered one would send an unrelated new framebuffer
// to the window.
void ForgetFramebuffers(GLsizei n, const GLuint* framebuffers) {
  for (GLsizei i = 0; i < n; ++i)
    if (framebuffers[i] != 0 && framebuffers[i] == drawable.framebuffer) drawable.framebuffer = 0;
}

// Clears the whole record, so the framebuffer object it was attached to is bound under its own
// name again.
void ForgetRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  for (GLsizei i = 0; i < n; ++i)
    if (renderbuffers[i] != 0 && renderbuffers[i] == drawable.renderbuffer) drawable = DrawableNames();
}

void Reset() { drawable = DrawableNames(); }

}  // namespace Drawable

}  // namespace Platform::GLES
