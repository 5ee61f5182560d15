#include "Classes/Trails.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

namespace {

constexpr float HALF_WIDTH = 0.5f;

}  // namespace

void Trails::Reset(Vector3f position) {
  BeginBurst(position);
  lastStep = -1;
  colorFade = PercentChance(60);
  peakCount = 0;
  const float u1 = UnitRandom();
  const float u2 = UnitRandom();
  averageLife = 0;

  for (int i = 0; i < PARTICLE_COUNT; ++i) {
    StartSpark(i, u1, u2);
    particles[i].velocity.Scale(0.6f + Random(0, 0.1f));
    StartLife(i, 0.8f, 1.0f);
  }
}

void Trails::Draw(float dt, int count) {
  RecordCount(count);
  elapsed += dt;
  const float step = 84 * dt;
  Vector3f up, right;
  BeginQuads(&up, &right);

  // The triangle corners of one pass; the sparks animated are their sixth part.
  const int cornerCount = WholePart(PARTICLE_COUNT);
  const int active = CountBelow(PARTICLE_COUNT, INDICES_PER_PARTICLE);
  const float drag = 1 - 0.04f * step;
  const float lifeStep = -0.015f * step;
  for (int i = 0; i < active; ++i) {
    Particle& p = particles[i];
    const float flicker = Random(-0.05f * p.size, 0.2f * p.size);
    if (p.life + flicker <= 0) continue;  // frozen, and adds nothing to averageLife
    if (step != 0) StepSpark(p, step, drag, lifeStep, false, 0.0009f);
    averageLife += p.life;
    if (colorFade) FadeColor(i, p, elapsed / 1.3f);
    SetQuadAlpha(i, p.life);
    SetQuad(i, p.position, HALF_WIDTH, right, up);
  }
  averageLife /= 66;

  // The copies stop once the sparks have faded, even if a few keep a little life.
  if (averageLife > 0.01f) {
    const int listed = ClampDrawnColors(cornerCount);
    glPushMatrix();
    glTranslatef(origin->x, origin->y, origin->z);
    float scale = 0.65f;
    for (int pass = 0; pass < TRAIL_PASSES; ++pass) {
      glPushMatrix();
      glScalef(scale, scale, scale);
      DrawListedTriangles(listed);
      glPopMatrix();
      scale += 0.02f;
    }
    glPopMatrix();
  }
  lastStep = step;
}
