// The smiling face: 200 sparks fly out within one tilted plane from the centre,
// their directions and speeds encoding an oval outline (particles 0 to 149), a
// smile in its lower half (150 to 189) and two eyes above (190 to 199). All
// share one drag, so the pattern keeps its shape while it grows. Always drawn
// whole: the face takes no part in load shedding.
//
// Draw expects the frame's texturing and additive blending; it leaves the three
// client arrays enabled, its texture bound and the model-view matrix unchanged.
#pragma once

#include "Classes/ParticleSystem.h"

constexpr int SMILEY_OUTLINE_END = 150;
constexpr int SMILEY_MOUTH_END = 190;
constexpr int SMILEY_SPARKS = 200;

class Smiley : public ParticleSystem {
 public:
  Smiley() {}

  void Reset(Vector3f position) override;
  void Draw(float dt, int count) override;
};
