// The smoke the catalogue's bursts leave: soft clouds that drift with the show's
// wind, spread and thin over 10 to 20 seconds. Dark smoke against a night sky is
// barely seen; it shows where light falls on it, the town's glow faintly and,
// with the lit sky on, the bursts' colour. Positions are world coordinates.
//
// Step moves the clouds and needs no GL; Draw draws them (blended additively,
// as the sparks are) in the colour of the light on them.
#pragma once

#include "Classes/Color4f.h"
#include "Classes/QuadBatch.h"
#include "Classes/Vector3f.h"

#include <cstdint>
#include <vector>

class Smoke {
 public:
  struct Puff {
    Vector3f position, velocity;
    float age = 0, life = 15, size = 1, growth = 1, density = 0.1f;
  };

  // The wind in world units a second; it carries every puff.
  Vector3f wind;
  std::vector<Puff> puffs;

  // A burst's smoke: a few clouds around `centre`, as wide as `reach`.
  void AddBurst(const Vector3f& centre, float reach);
  void Step(float dt);
  // `light`: what falls on the smoke (r, g, b, any strength).
  void Draw(const Color4f& light, uint32_t texture);
  // How opaque puff `puff` is now: thinning as it spreads.
  static float Density(const Puff& puff);

 private:
  QuadBatch batch;
};
