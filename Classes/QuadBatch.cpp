#include "Classes/QuadBatch.h"

#include "Platform/GLES.h"

#include <algorithm>

namespace {

constexpr int kVertices = 6;
constexpr int16_t kCorners[kVertices * 2] = {0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1};

}  // namespace

void QuadBatch::Clear() { quads = 0; }

void QuadBatch::Add(const Vector3f& p, float h, const Vector3f& right, const Vector3f& up, float r, float g, float b,
                    float a) {
  if (!(a > 0) || !(h > 0)) return;
  const size_t first = static_cast<size_t>(quads) * kVertices;
  if (vertices.size() < (first + kVertices) * 3) {
    vertices.resize((first + kVertices) * 3 * 2);
    texCoords.resize((first + kVertices) * 2 * 2);
    colors.resize((first + kVertices) * 4 * 2);
  }
  const float ax = (right.x + up.x) * h, ay = (right.y + up.y) * h, az = (right.z + up.z) * h;
  const float bx = (right.x - up.x) * h, by = (right.y - up.y) * h, bz = (right.z - up.z) * h;
  float* v = &vertices[first * 3];
  const float corners[kVertices][3] = {{p.x - ax, p.y - ay, p.z - az}, {p.x + bx, p.y + by, p.z + bz},
                                       {p.x - bx, p.y - by, p.z - bz}, {p.x + ax, p.y + ay, p.z + az},
                                       {p.x + bx, p.y + by, p.z + bz}, {p.x - bx, p.y - by, p.z - bz}};
  for (int k = 0; k < kVertices; ++k) {
    v[k * 3] = corners[k][0];
    v[k * 3 + 1] = corners[k][1];
    v[k * 3 + 2] = corners[k][2];
  }
  std::copy(kCorners, kCorners + kVertices * 2, &texCoords[first * 2]);
  const float rgba[4] = {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                         std::min(a, 1.0f)};
  for (int k = 0; k < kVertices; ++k) std::copy(rgba, rgba + 4, &colors[(first + k) * 4]);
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
  glDrawArrays(GL_TRIANGLES, 0, quads * kVertices);
}
