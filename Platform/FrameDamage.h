// What a frame's draws may have touched, in tiles of the surface. A frame whose
// picture is the same background with light added over it (the show's is) can be
// drawn over the picture before it: the background goes back only where that
// picture's draws were, and the new draws go on top. Pixels nothing drew in either
// frame keep the background they had, so the picture is the one a whole redraw
// gives, for a fraction of its fill.
//
// While a map is being tracked, every glDrawArrays and glDrawElements into its
// framebuffer marks the tiles under the draw (the backend routes its driver's draw
// entry points through NoteDrawArrays and NoteDrawElements): the bounds of its vertices as the
// current matrices, viewport and scissor place them, a pixel wider on each side.
// What cannot be bounded (a buffer object, a vertex behind the eye, a point size
// that varies) marks everything the draw could reach.
#pragma once

#include "Platform/GLES.h"

#include <cstdint>
#include <vector>

namespace Platform::GLES {

class FrameDamage {
 public:
  static constexpr int kTile = 16;  // pixels a side

  // Sizes the map for a surface of width x height pixels and clears it; storage is
  // kept while the size stays.
  void Reset(int width, int height);
  void Clear();
  void MarkAll() { all_ = true; }
  // Marks what `other` marks; a map of another size marks all.
  void Add(const FrameDamage& other);
  // Marks the tiles under the pixels from (x0, y0) to (x1, y1) in GL's window
  // coordinates (rows counted from the bottom), clipped to the surface.
  void Mark(float x0, float y0, float x1, float y1);

  bool all() const { return all_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Marked tiles as rectangles of whole tiles, clipped to the surface, in GL's
  // window coordinates: x, y, width, height in `rects`, four to a rectangle.
  const std::vector<int>& Rectangles();

  // RestoreFrameTexture's vertices, kept from frame to frame.
  std::vector<GLfloat> corners, texcoords;

 private:
  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  bool all_ = false;
  std::vector<uint8_t> tiles_;
  std::vector<int> openAt_;  // by first column: the rectangle the row before extended
  std::vector<int> rects_;
};

// From now until EndDamage, draws into `framebuffer` (as the view binds it) mark
// `damage`; draws into any other framebuffer (a layer's) mark nothing.
void BeginDamage(FrameDamage* damage, GLuint framebuffer);
void EndDamage();
// For the backends' draw entry points, before they draw.
void NoteDrawArrays(GLenum mode, GLint first, GLsizei count);
void NoteDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

// Puts the frame texture back over the tiles `damage` marks, texel for pixel, as
// DrawFrameTexture does over the whole viewport (and leaves the same state).
void RestoreFrameTexture(const FrameTexture& texture, FrameDamage* damage);

}  // namespace Platform::GLES
