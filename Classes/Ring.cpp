#include "Classes/Ring.h"

#include "MathUtils.h"

namespace {

constexpr int SPARKS = 200;

}  // namespace

void Ring::Reset(Vector3f position) {
  BeginBurst(position);
  RandomTilt(0, 50);
  lastStep = -1;
  colorFade = PercentChance(60);
  peakCount = 0;
  const float u1 = UnitRandom();
  const float u2 = UnitRandom();

  for (int i = 0; i < SPARKS; ++i) {
    const float x = Random(velocityMin->x, velocityMax->x);
    particles[i].velocity.Set(x, Random(velocityMin->y, velocityMax->y), 0);
    // An oval 0.7 as high as wide; a narrow spread of speeds keeps the rim thin.
    StartFlatSpark(i, 0.7f, 0.7f, u1, u2);
  }
}

void Ring::Draw(float dt, int count) {
  RecordCount(count);
  DrawTiltedSparks(dt, CountBelow(SPARKS, 1), INDICES_PER_PARTICLE * WholePart(SPARKS));
}
