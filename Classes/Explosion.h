// The plain burst: 200 sparks leave the burst point in random directions, slow
// down, sink, sparkle and fade. Positions are relative to origin. Sheds load as
// the show gets busy: 200 × (1 − peakCount / 60) sparks are animated and drawn.
//
// Draw expects the frame's texturing and additive blending; it leaves the three
// client arrays enabled and its texture bound.
#pragma once

#include "Classes/ParticleSystem.h"

class Explosion : public ParticleSystem {
 public:
  Explosion() {}

  void Reset(Vector3f position) override;
  void Draw(float dt, int count) override;
};
