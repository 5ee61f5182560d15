/*
 * Reset seeds the sparks once per burst; Draw then both moves and draws them, so a burst ages only
 * by the dt its Draw calls receive.
 */
#include "Classes/Explosion.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

namespace {

constexpr int SPARKS = 200;

}  // namespace

void Explosion::Reset(Vector3f position) {
  BeginBurst(position);
  elapsed = 0;
  lastStep = -1;
  peakCount = 0;
  // One colour category for the whole burst.
  const float u1 = UnitRandom();
  const float u2 = UnitRandom();
  colorFade = PercentChance(60);

  for (int i = 0; i < SPARKS; ++i) {
    StartSpark(i, u1, u2);
    particles[i].velocity.Scale(0.7f);
    StartLife(i, 0.8f, 1.4f);
  }
}

void Explosion::Draw(float dt, int count) {
  RecordCount(count);
  elapsed += dt;
  // Rates below are per sixtieth of a second: a frame of 1/30 s gives step 2, hence drag 0.92 and
  // a life change of -0.06.
  const float step = 60 * dt;
  Vector3f up, right;
  BeginQuads(&up, &right);

  const int active = CountBelow(SPARKS, 1);
  const float drag = 1 - 0.04f * step;
  const float lifeStep = -0.03f * step;
  for (int i = 0; i < active; ++i) {
    Particle& p = particles[i];
    const float sparkle = Random(-0.05f * p.size, 0.2f * p.size);
    if (p.life + sparkle <= 0) continue;  // frozen: last frame's quad is drawn again
    float h = Min(3.0f, p.size);
    // At dt 0 sparks keep their place and size, yet still twinkle, because sparkle is drawn anew
    // each call and feeds the alpha.
    if (step != 0) {
      StepSpark(p, step, drag, lifeStep, true, 0.002f);
      h += step * Random(-0.3f, 0.3f);
    }
    if (colorFade) FadeColor(i, p, elapsed / 1.8f);
    SetQuadAlpha(i, sparkle + p.life);
    SetQuad(i, p.position, h, right, up);
  }

  glPushMatrix();
  glTranslatef(origin->x, origin->y, origin->z);
  DrawQuadTriangles(INDICES_PER_PARTICLE * WholePart(SPARKS));
  glPopMatrix();
  lastStep = step;
}
