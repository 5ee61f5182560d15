#include "Classes/QuadBatch.h"

#include "Platform/GLES.h"

#include <algorithm>

namespace {

// A quad's vertices, bottom-left, bottom-right, top-left, top-right, and the
// corners of its triangles 0 1 2 and 3 1 2, in the order blending adds them.
constexpr int kVertices = 4;
constexpr int kIndices = 6;
constexpr int16_t kCorners[kVertices * 2] = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr uint16_t kTriangles[kIndices] = {0, 1, 2, 3, 1, 2};
// Quads per draw whose vertices an unsigned short can number.
constexpr int kMostQuadsPerDraw = 65536 / kVertices;

// The triangles of quads 0, 1, 2, ...: one list for every batch, grown to the
// most quads drawn at once.
const uint16_t* QuadIndices(int quads) {
  static std::vector<uint16_t> list;
  for (size_t q = list.size() / kIndices; q < static_cast<size_t>(quads); ++q)
    for (uint16_t k : kTriangles) list.push_back(static_cast<uint16_t>(q * kVertices + k));
  return list.data();
}

}  // namespace

// Only the count is reset; the storage stays for the next round.
void QuadBatch::Clear() { quads = 0; }

size_t QuadBatch::Reserve() {
  // Room for as many vertices as the quads have indices: the browser's GL
  // emulation copies that many from each array (see Platform/web/GLES.cpp).
  const size_t room = static_cast<size_t>(quads + 1) * kIndices;
  if (vertices.size() < room * 3) {
    vertices.resize(room * 3 * 2);
    texCoords.resize(room * 2 * 2);
    colors.resize(room * 4 * 2);
  }
  return static_cast<size_t>(quads) * kVertices;
}

// The quad's vertices 0 and 2 take `tail`'s colour, 1 and 3 `head`'s.
void QuadBatch::SetColours(size_t first, const float head[4], const float tail[4]) {
  static constexpr bool kHead[kVertices] = {false, true, false, true};
  for (int k = 0; k < kVertices; ++k) std::copy(kHead[k] ? head : tail, (kHead[k] ? head : tail) + 4, &colors[(first + k) * 4]);
}

void QuadBatch::Add(const Vector3f& p, float h, const Vector3f& right, const Vector3f& up, float r, float g, float b,
                    float a) {
  if (!(a > 0) || !(h > 0)) return;
  const size_t first = Reserve();
  const float ax = (right.x + up.x) * h, ay = (right.y + up.y) * h, az = (right.z + up.z) * h;
  const float bx = (right.x - up.x) * h, by = (right.y - up.y) * h, bz = (right.z - up.z) * h;
  float* v = &vertices[first * 3];
  const float corners[kVertices][3] = {{p.x - ax, p.y - ay, p.z - az}, {p.x + bx, p.y + by, p.z + bz},
                                       {p.x - bx, p.y - by, p.z - bz}, {p.x + ax, p.y + ay, p.z + az}};
  for (int k = 0; k < kVertices; ++k) std::copy(corners[k], corners[k] + 3, v + k * 3);
  std::copy(kCorners, kCorners + kVertices * 2, &texCoords[first * 2]);
  const float rgba[4] = {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                         std::min(a, 1.0f)};
  SetColours(first, rgba, rgba);
  ++quads;
}

void QuadBatch::AddStreak(const Vector3f& tail, const Vector3f& head, float w, const Vector3f& toward, float r,
                          float g, float b, float a) {
  if (!(a > 0) || !(w > 0)) return;
  const Vector3f d(head.x - tail.x, head.y - tail.y, head.z - tail.z);
  Vector3f side(d.y * toward.z - d.z * toward.y, d.z * toward.x - d.x * toward.z, d.x * toward.y - d.y * toward.x);
  const float length = side.Length();
  if (!(length > 1e-4f)) return;
  side.Scale(w / length);
  const size_t first = Reserve();
  // Corners as Add lays them: (tail, -side) (head, -side) (tail, +side) (head, +side).
  const float corners[kVertices][3] = {
      {tail.x - side.x, tail.y - side.y, tail.z - side.z}, {head.x - side.x, head.y - side.y, head.z - side.z},
      {tail.x + side.x, tail.y + side.y, tail.z + side.z}, {head.x + side.x, head.y + side.y, head.z + side.z}};
  float* v = &vertices[first * 3];
  for (int k = 0; k < kVertices; ++k) std::copy(corners[k], corners[k] + 3, v + k * 3);
  // The glow stretched from tail to head; the vertices' alpha fades it toward the tail.
  std::copy(kCorners, kCorners + kVertices * 2, &texCoords[first * 2]);
  const float bright[4] = {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                           std::min(a, 1.0f)};
  const float dark[4] = {bright[0], bright[1], bright[2], 0};
  SetColours(first, bright, dark);
  ++quads;
}

void QuadBatch::Draw(uint32_t texture) const {
  if (quads == 0) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glBindTexture(GL_TEXTURE_2D, texture);
  for (int done = 0; done < quads; done += kMostQuadsPerDraw) {
    const int count = std::min(quads - done, kMostQuadsPerDraw);
    const size_t first = static_cast<size_t>(done) * kVertices;
    glVertexPointer(3, GL_FLOAT, 0, &vertices[first * 3]);
    glTexCoordPointer(2, GL_SHORT, 0, &texCoords[first * 2]);
    glColorPointer(4, GL_FLOAT, 0, &colors[first * 4]);
    glDrawElements(GL_TRIANGLES, count * kIndices, GL_UNSIGNED_SHORT, QuadIndices(count));
  }
}
