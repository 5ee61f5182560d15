/*
 * Gathers camera-facing squares and fading streaks as triangles in growing arrays, then draws them
 * all with one call and one texture. A caller empties the batch with Clear, adds quads, and calls
 * Draw. Both adding methods take their slot from Reserve, fill it, and only then count the quad.
 * Draw leaves the batch full, so the same quads show again until Clear.
 */
#include "Classes/QuadBatch.h"

#include "Platform/GLES.h"

#include <algorithm>

namespace {

constexpr int kVertices = 6;
// s is 0 at vertices 0, 2 and 5 and 1 at vertices 1, 3 and 4, which is the tail and head split
// that SetColours relies on.
constexpr int16_t kCorners[kVertices * 2] = {0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1};

}  // namespace

// Only the count is reset; the storage stays for the next round.
void QuadBatch::Clear() { quads = 0; }

size_t QuadBatch::Reserve() {
  const size_t first = static_cast<size_t>(quads) * kVertices;
  // Testing vertices alone is enough, as the three arrays grow together. Growth doubles the need:
  // the first quad makes room for 2, the third for 6, the seventh for 14. Resizing can move the
  // data, so callers take pointers after this call.
  if (vertices.size() < (first + kVertices) * 3) {
    vertices.resize((first + kVertices) * 3 * 2);
    texCoords.resize((first + kVertices) * 2 * 2);
    colors.resize((first + kVertices) * 4 * 2);
  }
  return first;
}

// The quad's vertices 0, 2 and 5 take `tail`'s colour, 1, 3 and 4 `head`'s.
void QuadBatch::SetColours(size_t first, const float head[4], const float tail[4]) {
  static constexpr bool kHead[kVertices] = {false, true, false, true, true, false};
  for (int k = 0; k < kVertices; ++k) std::copy(kHead[k] ? head : tail, (kHead[k] ? head : tail) + 4, &colors[(first + k) * 4]);
}

void QuadBatch::Add(const Vector3f& p, float h, const Vector3f& right, const Vector3f& up, float r, float g, float b,
                    float a) {
  // The negated tests also reject NaN; an invisible or empty quad takes no slot.
  if (!(a > 0) || !(h > 0)) return;
  const size_t first = Reserve();
  const float ax = (right.x + up.x) * h, ay = (right.y + up.y) * h, az = (right.z + up.z) * h;
  const float bx = (right.x - up.x) * h, by = (right.y - up.y) * h, bz = (right.z - up.z) * h;
  float* v = &vertices[first * 3];
  const float corners[kVertices][3] = {{p.x - ax, p.y - ay, p.z - az}, {p.x + bx, p.y + by, p.z + bz},
                                       {p.x - bx, p.y - by, p.z - bz}, {p.x + ax, p.y + ay, p.z + az},
                                       {p.x + bx, p.y + by, p.z + bz}, {p.x - bx, p.y - by, p.z - bz}};
  for (int k = 0; k < kVertices; ++k) std::copy(corners[k], corners[k] + 3, v + k * 3);
  std::copy(kCorners, kCorners + kVertices * 2, &texCoords[first * 2]);
  // Alpha needs no lower bound, having passed the test above.
  const float rgba[4] = {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                         std::min(a, 1.0f)};
  SetColours(first, rgba, rgba);
  ++quads;
}

void QuadBatch::AddStreak(const Vector3f& tail, const Vector3f& head, float w, const Vector3f& toward, float r,
                          float g, float b, float a) {
  if (!(a > 0) || !(w > 0)) return;
  const Vector3f d(head.x - tail.x, head.y - tail.y, head.z - tail.z);
  // The cross product of the streak's direction and `toward` is perpendicular to both, so the
  // streak's flat side faces `toward`. For d = (0, 2, 0) and toward = (0, 0, 1) it is (2, 0, 0);
  // with w = 0.5 it scales to (0.5, 0, 0), half the streak's width.
  Vector3f side(d.y * toward.z - d.z * toward.y, d.z * toward.x - d.x * toward.z, d.x * toward.y - d.y * toward.x);
  const float length = side.Length();
  // A streak with no length, or one pointing along `toward`, has no usable side and would divide
  // by almost zero, so it is dropped before a slot is reserved.
  if (!(length > 1e-4f)) return;
  side.Scale(w / length);
  const size_t first = Reserve();
  // Corners as Add lays them: (tail, -side) (head, -side) (tail, +side), (head, +side) (head, -side) (tail, +side).
  const float corners[kVertices][3] = {
      {tail.x - side.x, tail.y - side.y, tail.z - side.z}, {head.x - side.x, head.y - side.y, head.z - side.z},
      {tail.x + side.x, tail.y + side.y, tail.z + side.z}, {head.x + side.x, head.y + side.y, head.z + side.z},
      {head.x - side.x, head.y - side.y, head.z - side.z}, {tail.x + side.x, tail.y + side.y, tail.z + side.z}};
  float* v = &vertices[first * 3];
  for (int k = 0; k < kVertices; ++k) std::copy(corners[k], corners[k] + 3, v + k * 3);
  // The glow stretched from tail to head; the vertices' alpha fades it toward the tail.
  std::copy(kCorners, kCorners + kVertices * 2, &texCoords[first * 2]);
  const float bright[4] = {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                           std::min(a, 1.0f)};
  // Same colour with alpha 0, so the streak loses strength toward the tail without changing hue.
  const float dark[4] = {bright[0], bright[1], bright[2], 0};
  SetColours(first, bright, dark);
  ++quads;
}

void QuadBatch::Draw(uint32_t texture) const {
  if (quads == 0) return;
  glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  glTexCoordPointer(2, GL_SHORT, 0, texCoords.data());
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, colors.data());
  glEnableClientState(GL_COLOR_ARRAY);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The count comes from quads, not the array sizes, which include spare room and leftovers from
  // earlier rounds.
  glDrawArrays(GL_TRIANGLES, 0, quads * kVertices);
}
