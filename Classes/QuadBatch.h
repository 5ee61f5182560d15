// Camera-facing glow quads gathered for one draw: the catalogue's stars, sparks,
// rising shells and smoke. Each quad is four vertices drawn as two triangles
// through a shared index list (GL transforms each corner once); only the quads
// added are drawn, from the arrays' start.
#pragma once

#include "Classes/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QuadBatch {
 public:
  // Forgets the quads; keeps the memory.
  void Clear();
  // A square of half-size h around p facing the camera whose axes are right and up,
  // in colour (r, g, b) at opacity a (clamped into [0, 1]); nothing when a <= 0.
  void Add(const Vector3f& p, float h, const Vector3f& right, const Vector3f& up, float r, float g, float b,
           float a);
  // A glowing streak from `tail` (dark) to `head` (at opacity a), half as wide as w,
  // turned to face the camera, which looks along -toward; nothing when too short to
  // tell its direction.
  void AddStreak(const Vector3f& tail, const Vector3f& head, float w, const Vector3f& toward, float r, float g,
                 float b, float a);
  int Quads() const { return quads; }
  // Draws the quads with `texture` from client arrays (it enables the three).
  void Draw(uint32_t texture) const;

 private:
  std::vector<float> vertices;     // x y z per vertex, four a quad
  std::vector<int16_t> texCoords;  // s t per vertex
  std::vector<float> colors;       // r g b a per vertex
  int quads = 0;
  // Room for one more quad; the index of its first vertex.
  size_t Reserve();
  void SetColours(size_t first, const float head[4], const float tail[4]);
};
