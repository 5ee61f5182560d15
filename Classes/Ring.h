// The flat ring: 200 sparks fly outwards within one plane, an oval whose height
// is 0.7 of its width, tilted by a random rotation, and twinkle as they fade.
// Positions and velocities live in the ring's own frame; Draw rotates it into
// place around origin. Sheds load as the show gets busy, as the explosion does.
//
// Draw expects the frame's texturing and additive blending; it leaves the three
// client arrays enabled, its texture bound and the model-view matrix unchanged.
#pragma once

#include "Classes/ParticleSystem.h"

class Ring : public ParticleSystem {
 public:
  Ring() {}

  void Reset(Vector3f position) override;
  void Draw(float dt, int count) override;
};
