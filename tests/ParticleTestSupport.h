// Helpers for the particle-system tests: a flat orthographic view in which each
// particle's quad lands on its own patch of pixels, so a pixel read tells which
// particles a Draw put on screen.
#pragma once

#include "Classes/ParticleSystem.h"
#include "HeadlessGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// What one particle's quad takes of each client array.
constexpr int QUAD_VERTEX_FLOATS = VERTICES_PER_PARTICLE * 3;
constexpr int QUAD_TEX_SHORTS = VERTICES_PER_PARTICLE * 2;
constexpr int QUAD_COLOR_FLOATS = VERTICES_PER_PARTICLE * 4;

namespace particletest {

// w x h pixels showing world x in [0, unitsW] and y in [0, unitsH], looking down -z;
// texturing and blending off, so a drawn quad shows its vertex colour.
inline void BindFlatView(int w, int h, float unitsW, float unitsH) {
  testgl::Bind(w, h);
  glMatrixMode(GL_PROJECTION);
  glOrthof(0, unitsW, 0, unitsH, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

// Grid of `columns` cells of `spacing` world units; cell i's centre.
struct Grid {
  int columns;
  float spacing;
  Vector3f Centre(int i) const {
    return Vector3f((i % columns + 0.5f) * spacing, (i / columns + 0.5f) * spacing, 0);
  }
};

// Particles 0 to n - 1 at the grid's cell centres (relative to a zero origin),
// healthy and white, with no colour fade: a frame with dt = 0 draws them in place.
inline void LayOut(ParticleSystem& s, int n, const Grid& grid, float size) {
  s.origin->Set(0, 0, 0);
  s.rotationAngle = 0;
  s.colorFade = false;
  for (int i = 0; i < n; ++i) {
    s.particles[i].position = grid.Centre(i);
    s.particles[i].life = 1;
    s.particles[i].size = size;
    float* c = s.colors + i * VERTICES_PER_PARTICLE * 4;
    for (int v = 0; v < VERTICES_PER_PARTICLE; ++v)
      for (int k = 0; k < 3; ++k) c[v * 4 + k] = 1;
  }
}

// Whether the pixel at world point p is lit in the bound framebuffer.
inline bool LitAt(const std::vector<uint8_t>& pixels, const Vector3f& p, float pixelsPerUnit) {
  const int x = static_cast<int>(p.x * pixelsPerUnit);
  const int y = testgl::Height() - 1 - static_cast<int>(p.y * pixelsPerUnit);
  if (x < 0 || y < 0 || x >= testgl::Width() || y >= testgl::Height()) return false;
  return testgl::PixelAt(pixels, x, y).g > 128;
}

// Which of the first n grid cells are lit.
inline std::vector<bool> LitCells(int n, const Grid& grid, float pixelsPerUnit) {
  const std::vector<uint8_t> pixels = testgl::ReadPixels();
  std::vector<bool> lit;
  for (int i = 0; i < n; ++i) lit.push_back(LitAt(pixels, grid.Centre(i), pixelsPerUnit));
  return lit;
}

// n flags, the first `count` of them set.
inline std::vector<bool> FirstOf(int n, int count) {
  std::vector<bool> flags(n, false);
  for (int i = 0; i < count && i < n; ++i) flags[i] = true;
  return flags;
}

inline std::vector<Vector3f> Positions(const ParticleSystem& s, int n) {
  std::vector<Vector3f> positions;
  for (int i = 0; i < n; ++i) positions.push_back(s.particles[i].position);
  return positions;
}

// Which particles moved since `before` was taken.
inline std::vector<bool> Moved(const ParticleSystem& s, const std::vector<Vector3f>& before) {
  std::vector<bool> moved;
  for (size_t i = 0; i < before.size(); ++i) {
    const Vector3f& p = s.particles[i].position;
    moved.push_back(p.x != before[i].x || p.y != before[i].y || p.z != before[i].z);
  }
  return moved;
}

// A burst told `count` fireworks on its first frame: how many of its first
// `sparks` particles a running frame moves, and how many a frame draws.
struct CountCase {
  int count;
  int updated;
  int drawn;
};

// Checks one CountCase on fresh bursts of type System: one running frame for the
// particles updated, one paused frame over a grid layout for the particles drawn.
template <class System>
void ExpectCounts(const CountCase& c, int sparks) {
  SCOPED_TRACE(::testing::Message() << "count " << c.count);
  System moving;
  srand(41);
  moving.Reset(Vector3f(1, 2, 3));
  const std::vector<Vector3f> before = Positions(moving, sparks);
  testgl::Bind(32, 32);
  moving.Draw(1.0f / 60, c.count);
  EXPECT_EQ(Moved(moving, before), FirstOf(sparks, c.updated));
  EXPECT_EQ(moving.peakCount, c.count);

  // 20 x 10 cells of 4 units at 4 pixels per unit; quads of half-size 1 to 1.5.
  const Grid grid{20, 4};
  System drawn;
  srand(42);
  drawn.Reset(Vector3f());
  LayOut(drawn, sparks, grid, 1);
  BindFlatView(320, 160, 80, 40);
  drawn.Draw(0, c.count);
  EXPECT_EQ(LitCells(sparks, grid, 4), FirstOf(sparks, c.drawn));
}

}  // namespace particletest
