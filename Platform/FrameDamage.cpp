// Frame damage in tiles, the draws that mark it, and the background put back over it.
#include "Platform/FrameDamage.h"

#include "Platform/GLESDrawable.h"

#include <algorithm>
#include <cmath>

namespace Platform::GLES {

void FrameDamage::Reset(int width, int height) {
  if (width != width_ || height != height_) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    columns_ = (width_ + kTile - 1) / kTile;
    rows_ = (height_ + kTile - 1) / kTile;
    tiles_.assign(static_cast<size_t>(columns_) * rows_, 0);
    openAt_.assign(static_cast<size_t>(columns_), -1);
    // At most every other tile of a row starts a rectangle.
    const size_t most = static_cast<size_t>(columns_ / 2 + 1) * rows_;
    rects_.reserve(most * 4);
    corners.reserve(most * 12);
    texcoords.reserve(most * 12);
  }
  Clear();
}

void FrameDamage::Clear() {
  std::fill(tiles_.begin(), tiles_.end(), 0);
  all_ = false;
}

void FrameDamage::Add(const FrameDamage& other) {
  if (other.all_ || other.width_ != width_ || other.height_ != height_) {
    all_ = true;
    return;
  }
  for (size_t i = 0; i < tiles_.size(); ++i) tiles_[i] |= other.tiles_[i];
}

void FrameDamage::Mark(float x0, float y0, float x1, float y1) {
  if (all_ || !(x0 <= x1) || !(y0 <= y1)) return;  // also NaN
  const float right = static_cast<float>(width_ - 1), top = static_cast<float>(height_ - 1);
  if (x1 < 0 || y1 < 0 || x0 > right || y0 > top) return;
  const int c0 = static_cast<int>(std::max(x0, 0.0f)) / kTile, c1 = static_cast<int>(std::min(x1, right)) / kTile;
  const int r0 = static_cast<int>(std::max(y0, 0.0f)) / kTile, r1 = static_cast<int>(std::min(y1, top)) / kTile;
  for (int r = r0; r <= r1; ++r) std::fill_n(&tiles_[static_cast<size_t>(r) * columns_ + c0], c1 - c0 + 1, 1);
}

const std::vector<int>& FrameDamage::Rectangles() {
  rects_.clear();
  if (all_) {
    rects_.insert(rects_.end(), {0, 0, width_, height_});
    return rects_;
  }
  // Runs of marked tiles along each row; a run the row below had too grows upwards.
  for (int r = 0; r < rows_; ++r) {
    const uint8_t* row = &tiles_[static_cast<size_t>(r) * columns_];
    for (int c = 0; c < columns_;) {
      if (!row[c]) {
        ++c;
        continue;
      }
      const int first = c;
      while (c < columns_ && row[c]) ++c;
      const int x = first * kTile, w = std::min(c * kTile, width_) - x;
      const int open = openAt_[first];
      if (open >= 0 && rects_[open + 2] == w && rects_[open + 1] + rects_[open + 3] == r * kTile) {
        rects_[open + 3] = std::min((r + 1) * kTile, height_) - rects_[open + 1];
      } else {
        openAt_[first] = static_cast<int>(rects_.size());
        rects_.insert(rects_.end(), {x, r * kTile, w, std::min((r + 1) * kTile, height_) - r * kTile});
      }
    }
  }
  std::fill(openAt_.begin(), openAt_.end(), -1);
  return rects_;
}

namespace {

struct Tracking {
  FrameDamage* damage = nullptr;
  GLuint framebuffer = 0;  // as GL reports it bound
} tracking;

// The current vertex array as GL holds it, and how its positions reach the window.
struct DrawSpace {
  const uint8_t* pointer = nullptr;
  GLint size = 0, type = 0, stride = 0;
  float matrix[16];            // projection times model-view, column by column
  float clip[4];               // viewport (and scissor) in window pixels: x0, y0, x1, y1
  float viewport[4];           // x, y, width, height
};

// Reads vertex `i` as (x, y, z, w); false for a type the show never uses.
bool ReadVertex(const DrawSpace& space, GLsizei i, float v[4]) {
  v[0] = v[1] = v[2] = 0;
  v[3] = 1;
  const size_t bytes = space.type == GL_FLOAT || space.type == GL_FIXED ? 4 : space.type == GL_SHORT ? 2 : 1;
  const uint8_t* at = space.pointer + static_cast<size_t>(i) * (space.stride ? space.stride : bytes * space.size);
  for (int k = 0; k < space.size; ++k, at += bytes) {
    switch (space.type) {
      case GL_FLOAT: v[k] = *reinterpret_cast<const float*>(at); break;
      case GL_FIXED: v[k] = static_cast<float>(*reinterpret_cast<const int32_t*>(at)) / 65536.0f; break;
      case GL_SHORT: v[k] = *reinterpret_cast<const int16_t*>(at); break;
      case GL_BYTE: v[k] = *reinterpret_cast<const int8_t*>(at); break;
      default: return false;
    }
  }
  return true;
}

// Window position of an object-space point; false when it is not in front of the
// eye, where the picture of a primitive reaching it cannot be bounded from its ends.
bool ToWindow(const DrawSpace& space, const float v[4], float* x, float* y) {
  const float* m = space.matrix;
  float c[4];
  for (int row = 0; row < 4; ++row) c[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  if (!(c[3] > 1e-6f)) return false;
  *x = space.viewport[0] + (c[0] / c[3] + 1) * 0.5f * space.viewport[2];
  *y = space.viewport[1] + (c[1] / c[3] + 1) * 0.5f * space.viewport[3];
  return std::isfinite(*x) && std::isfinite(*y);
}

void MarkClipped(const DrawSpace& space, float x0, float y0, float x1, float y1) {
  tracking.damage->Mark(std::max(x0, space.clip[0]), std::max(y0, space.clip[1]), std::min(x1, space.clip[2]),
                        std::min(y1, space.clip[3]));
}

void MarkReach(const DrawSpace& space) { MarkClipped(space, space.clip[0], space.clip[1], space.clip[2], space.clip[3]); }

// The draw's space; false when the draw goes elsewhere or its vertices cannot be
// read, after marking all it could reach in the second case.
bool CurrentSpace(DrawSpace* space) {
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
  if (static_cast<GLuint>(framebuffer) != tracking.framebuffer) return false;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int k = 0; k < 4; ++k) space->viewport[k] = static_cast<float>(viewport[k]);
  // Pixels are marked by their index: the last one inside is x + width - 1.
  space->clip[0] = space->viewport[0];
  space->clip[1] = space->viewport[1];
  space->clip[2] = space->viewport[0] + space->viewport[2] - 1;
  space->clip[3] = space->viewport[1] + space->viewport[3] - 1;
  if (glIsEnabled(GL_SCISSOR_TEST)) {
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    space->clip[0] = std::max(space->clip[0], static_cast<float>(box[0]));
    space->clip[1] = std::max(space->clip[1], static_cast<float>(box[1]));
    space->clip[2] = std::min(space->clip[2], static_cast<float>(box[0] + box[2] - 1));
    space->clip[3] = std::min(space->clip[3], static_cast<float>(box[1] + box[3] - 1));
  }
  GLint buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  void* pointer = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &space->size);
  glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &space->type);
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &space->stride);
  space->pointer = static_cast<const uint8_t*>(pointer);
  const bool knownType = space->type == GL_FLOAT || space->type == GL_FIXED || space->type == GL_SHORT ||
                         space->type == GL_BYTE;
  if (buffer != 0 || pointer == nullptr || !glIsEnabled(GL_VERTEX_ARRAY) || !knownType || space->size < 2 ||
      space->size > 4) {
    MarkReach(*space);
    return false;
  }
  float modelView[16], projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * modelView[col * 4 + k];
      space->matrix[col * 4 + row] = sum;
    }
  return true;
}

// Points: each its own square (the show's stars are single pixels all over the sky).
template <typename Index>
void MarkPoints(const DrawSpace& space, GLsizei count, Index index) {
  GLfloat size = 1, attenuation[3] = {1, 0, 0};
  glGetFloatv(GL_POINT_SIZE, &size);
  glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
  if (glIsEnabled(GL_POINT_SIZE_ARRAY_OES) || attenuation[0] != 1 || attenuation[1] != 0 || attenuation[2] != 0) {
    MarkReach(space);
    return;
  }
  const float reach = size * 0.5f + 1;
  for (GLsizei i = 0; i < count; ++i) {
    float v[4], x, y;
    if (!ReadVertex(space, index(i), v)) return MarkReach(space);
    if (!ToWindow(space, v, &x, &y)) continue;  // points behind the eye are not drawn
    MarkClipped(space, x - reach, y - reach, x + reach, y + reach);
  }
}

// Lines and triangles: the window bounds of the box around their vertices, whose
// picture holds theirs while the whole box is in front of the eye.
template <typename Index>
void MarkShapes(const DrawSpace& space, GLsizei count, Index index) {
  float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (GLsizei i = 0; i < count; ++i) {
    float v[4];
    if (!ReadVertex(space, index(i), v)) return MarkReach(space);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], v[k]);
      high[k] = std::max(high[k], v[k]);
    }
  }
  if (space.size == 4) return MarkReach(space);  // homogeneous vertices: not worth bounding
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const float v[4] = {corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1], corner & 4 ? high[2] : low[2], 1};
    float x, y;
    if (!ToWindow(space, v, &x, &y)) return MarkReach(space);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  MarkClipped(space, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
}

template <typename Index>
void MarkDraw(GLenum mode, GLsizei count, Index index) {
  DrawSpace space;
  if (!CurrentSpace(&space)) return;
  if (mode == GL_POINTS)
    MarkPoints(space, count, index);
  else
    MarkShapes(space, count, index);
}

}  // namespace

void BeginDamage(FrameDamage* damage, GLuint framebuffer) {
  tracking.damage = damage;
  tracking.framebuffer = Drawable::FramebufferToBind(framebuffer);
}

void EndDamage() { tracking.damage = nullptr; }

void NoteDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (tracking.damage == nullptr || tracking.damage->all() || count <= 0) return;
  MarkDraw(mode, count, [first](GLsizei i) { return first + i; });
}

void NoteDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (tracking.damage == nullptr || tracking.damage->all() || count <= 0) return;
  GLint elementBuffer = 0;
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
  if (elementBuffer != 0 || indices == nullptr || (type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_BYTE)) {
    DrawSpace space;
    if (CurrentSpace(&space)) MarkReach(space);
    return;
  }
  if (type == GL_UNSIGNED_SHORT) {
    const auto* list = static_cast<const GLushort*>(indices);
    MarkDraw(mode, count, [list](GLsizei i) { return static_cast<GLsizei>(list[i]); });
  } else {
    const auto* list = static_cast<const GLubyte*>(indices);
    MarkDraw(mode, count, [list](GLsizei i) { return static_cast<GLsizei>(list[i]); });
  }
}

}  // namespace Platform::GLES
