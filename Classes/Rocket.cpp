#include "Classes/Rocket.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

void Rocket::Reset(Vector3f launch) {
  origin->Set(launch.x, -100, launch.z);
  const float drift = Random(-0.04f, 0.04f);
  headVelocity.Set(drift, launch.y + 1.025f, Random(-0.04f, 0.04f));
  nextParticle = 0;
  const float r = Random(0, 1), g = Random(0, 1), b = Random(0, 1);
  startColor->Set(r, g, b, 1);
  positionMin->x = positionMin->y = 0;
  positionMax->x = positionMax->y = 0;
  lastStep = -1;

  // Sparks wait far below the ground, alive, until their first emission.
  const float u = UnitRandom();
  for (int i = 0; i < PARTICLE_COUNT; ++i) {
    Particle& p = particles[i];
    p.position.Set(-100, -1000, -100);
    p.velocity.Set(0, 0, 0);
    ChooseColor(u, p.color, i, false);
    StartLife(i, 0.06f, 0.3f);
  }
}

void Rocket::ResetParticle(int index, float) {
  if (index < 0 || index >= PARTICLE_COUNT) return;
  Particle& p = particles[index];
  const float x = origin->x + Random(positionMin->x, positionMax->x);
  p.position.Set(x, origin->y + Random(positionMin->y, positionMax->y), origin->z);
  p.velocity.Set(Random(-0.05f, 0.05f), headVelocity.y / 3, 0);
  p.velocity.Scale(0.3f);
  // Later slots start dimmer.
  const float v = 0.5f - index / 200.0f;
  p.color.r = v;
  p.color.g = v;
  p.color.b = 0;
  SetQuadColor(index, v, v, 0);
  SetQuadAlpha(index, 1);
  p.velocity.Scale(0.7f + Random(-0.025f, 0.025f));
  p.life = Random(0.6f, 3.6f);
  p.size = Random(0.2f, 0.3f);
}

// Emits one spark at the next slot, lifted by `lift` × the head's rise this step.
void Rocket::Emit(float step, float lift) {
  ResetParticle(nextParticle, step);
  particles[nextParticle].position.y += lift * headVelocity.y * step;
  nextParticle = nextParticle + 1 < ROCKET_TRAIL ? nextParticle + 1 : 0;
}

void Rocket::Draw(float dt) {
  const float s = dt * 60;
  Vector3f up, right;
  BeginQuads(&up, &right);
  // Only a paused frame after a paused frame stands still: at a steady frame
  // rate the step repeats every frame, and the rocket must go on rising.
  const bool moving = s != lastStep || s != 0;

  if (moving) {
    // The head; gravity is taken once per frame, not scaled by the step.
    elapsed += s / 60;
    origin->x += headVelocity.x * s;
    origin->y += headVelocity.y * s;
    origin->z += headVelocity.z * s;
    headVelocity.y -= 0.004f;

    // Fewer sparks as the rocket climbs: none at all after 3 s.
    if (UnitRandom() > elapsed * 0.5f) Emit(s, 0);
    if (UnitRandom() > elapsed / 2.5f) Emit(s, -0.5f);
    if (UnitRandom() > elapsed / 3) Emit(s, -1.5f);
  }

  for (int i = 0; i < ROCKET_TRAIL; ++i) {
    Particle& p = particles[i];
    const float jitter = Random(-0.1f, 0.1f);
    if (p.life + jitter <= 0) continue;  // dead: last frame's quad is drawn again
    if (moving) {
      p.position.x += p.velocity.x * s;
      p.position.y += p.velocity.y * s;
      p.position.z += p.velocity.z * s;
      p.velocity.Scale(0.97f + s * Random(-0.01f, 0.01f));
      p.life += -0.01f * s;
      p.size += 0.01f * s;
      float* entry = colors + i * VERTICES_PER_PARTICLE * 4;
      for (int v = 0; v < VERTICES_PER_PARTICLE; ++v, entry += 4) {
        entry[0] += -0.01f * s;
        entry[1] += -0.015f * s;
        entry[2] = 0;
      }
      p.color.b = 0;
    }
    SetQuadAlpha(i, p.life + jitter);
    SetQuad(i, p.position, p.size, right, up);
  }

  DrawQuadTriangles(ROCKET_TRAIL * INDICES_PER_PARTICLE);
  lastStep = s;
}
