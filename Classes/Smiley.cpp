#include "Classes/Smiley.h"

#include "MathUtils.h"

void Smiley::Reset(Vector3f position) {
  BeginBurst(position);
  RandomTilt(-45, 45);
  lastStep = -1;
  colorFade = PercentChance(20);
  peakCount = 0;

  // Outline: any direction in the plane, an oval 0.7 as high as wide.
  float u1 = UnitRandom(), u2 = UnitRandom();
  for (int i = 0; i < SMILEY_OUTLINE_END; ++i) {
    const float x = Random(velocityMin->x, velocityMax->x);
    particles[i].velocity.Set(x, Random(velocityMin->y, velocityMax->y), 0);
    StartFlatSpark(i, 0.7f, 0.7f, u1, u2);
  }

  // Mouth: the lower half only, flattened into a smile.
  u1 = UnitRandom();
  u2 = UnitRandom();
  for (int i = SMILEY_OUTLINE_END; i < SMILEY_MOUTH_END; ++i) {
    const float x = Random(velocityMin->x, velocityMax->x);
    particles[i].velocity.Set(x, Random(velocityMin->y, 0), 0);
    StartFlatSpark(i, 0.4f, 0.5f, u1, u2);
  }

  // Eyes: each spark picks one, up and to either side of the centre.
  u1 = UnitRandom();
  u2 = UnitRandom();
  for (int i = SMILEY_MOUTH_END; i < SMILEY_SPARKS; ++i) {
    const float x = UnitRandom() > 0.5f ? Random(0.9f, 1.1f) : Random(-1.1f, -0.9f);
    particles[i].velocity.Set(x, Random(0.9f, 1.1f), 0);
    StartFlatSpark(i, 0.6f, 0.5f, u1, u2);
  }
}

void Smiley::Draw(float dt, int count) {
  RecordCount(count);
  DrawTiltedSparks(dt, SMILEY_SPARKS, INDICES_PER_PARTICLE * SMILEY_SPARKS);
}
