// Ten bright heads (particles 0 to 9) fly out from the burst point, slow, sag
// and fade, each trailing ten quads: its positions over the last ten running
// frames. Every running frame stamps the heads into one group of ten quad slots
// and moves on round a ring of ten groups (slots 0 to 99); a paused frame
// re-stamps the same group. Positions are relative to origin.
//
// Draw expects the frame's texturing and additive blending; it leaves the three
// client arrays enabled, its texture bound and the model-view matrix unchanged.
#pragma once

#include "Classes/ParticleSystem.h"

constexpr int STREAMER_HEADS = 10;
constexpr int STREAMER_SEGMENTS = 10;

class Streamer : public ParticleSystem {
 public:
  int32_t currentSegment;  // the group of ten quad slots stamped this frame

  Streamer() : currentSegment(0) {}

  void Reset(Vector3f position) override;
  // `count` is not used: the streamer sheds no load.
  void Draw(float dt, int count) override;
};
