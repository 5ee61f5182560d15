// The streaking burst: up to 67 sparks fly out, and the same set is drawn 18
// times at scales 0.65 to 0.99 about the burst centre, so each spark pulls a
// tapering tail towards the centre. Runs on steps of 1/84 s, 1.4 times as fast
// as the other bursts. Sheds load as the show gets busy: 400 × (1 − peakCount
// / 60) triangle corners per pass, their sixth part in particles animated.
//
// Draw expects the frame's texturing and additive blending; it leaves the three
// client arrays enabled, its texture bound and the model-view matrix unchanged.
#pragma once

#include "Classes/ParticleSystem.h"

constexpr int TRAIL_PASSES = 18;

class Trails : public ParticleSystem {
 public:
  // A running measure of the drawn sparks' life; the copies are drawn while it is above 0.01.
  float averageLife;

  Trails() : averageLife(0) {}

  void Reset(Vector3f position) override;
  void Draw(float dt, int count) override;
};
