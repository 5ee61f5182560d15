#include "Classes/Streamer.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

void Streamer::Reset(Vector3f position) {
  BeginBurst(position);
  elapsed = 0;
  const float t1 = UnitRandom();
  const float t2 = UnitRandom();
  colorFade = PercentChance(60);
  currentSegment = 0;

  // Every particle's colours, not only the heads': they are the stamps' fixed colours.
  for (int i = 0; i < PARTICLE_COUNT; ++i) {
    StartSpark(i, t1, t2);
    StartLife(i, 0.8f, 1.0f);
  }
}

void Streamer::Draw(float dt, int) {
  elapsed += dt;
  const float s = dt * 60;
  Vector3f up, right;
  BeginQuads(&up, &right);

  // One alpha for the whole frame, that of the highest-numbered live head; with
  // every head spent the streamers vanish.
  float alpha = 0;
  for (int j = 0; j < STREAMER_HEADS; ++j) {
    Particle& p = particles[j];
    const float jitter = Random(p.size * -0.05f, p.size * 0.2f);
    if (p.life + jitter <= 0) continue;
    if (s != 0) StepSpark(p, s, 1 - 0.04f * s, -0.03f * s, true, 0.006f);
    alpha = jitter + p.life;
  }

  // Dead heads are stamped too, where they stopped.
  for (int j = 0; j < STREAMER_HEADS; ++j) {
    const Particle& p = particles[j];
    const int slot = STREAMER_HEADS * currentSegment + j;
    const float h = Min(2, p.size) + s * Random(-0.3f, 0.6f);
    if (colorFade) FadeColor(slot, p, elapsed / 1.8f);
    SetQuadAlpha(slot, alpha);
    SetQuad(slot, p.position, h, right, up);
  }

  glPushMatrix();
  glTranslatef(origin->x, origin->y, origin->z);
  DrawQuadTriangles(STREAMER_HEADS * STREAMER_SEGMENTS * INDICES_PER_PARTICLE);
  glPopMatrix();

  if (s != 0) currentSegment = currentSegment + 1 < STREAMER_SEGMENTS ? currentSegment + 1 : 0;
}
