#include "Classes/Firework.h"

#include "Classes/Explosion.h"
#include "Classes/Ring.h"
#include "Classes/Smiley.h"
#include "Classes/Streamer.h"
#include "Classes/Trails.h"
#include "MathUtils.h"

#include <cmath>

Firework::Firework(unsigned int texture, float x, float y, float z)
    : rocket(new Rocket()),
      effect(nullptr),
      time(0),
      burstTime(0),
      endTime(0),
      done(false),
      burstSoundPlayed(false),
      spriteTexture1(0),
      spriteTexture2(0),
      sounds(nullptr),
      lastStep(-1) {
  static_cast<ParticleSystem*>(rocket)->Reset(Vector3f(x, y, z));
  burstTime = Random(2.7f, 3);
  endTime = burstTime + 3;
  rocket->texture = texture;
}

Firework::~Firework() {
  delete rocket;
  delete effect;
}

void Firework::Update(float dt) {
  // 1. Launch sound, in the first update (time still exactly 0): comes with the sound engine.

  // 2. A frame time equal to the previous one's whole-number part is not counted.
  if (static_cast<float>(lastStep) != dt) time += dt;

  // 3. The burst.
  if (time > burstTime && rocket != nullptr) Burst();

  // 4. Burst sound, once per burst (burstSoundPlayed clear and time > burstTime):
  //    comes with the sound engine, which also sets burstSoundPlayed.

  // 5. The end of the effect.
  if (time > endTime && effect != nullptr) {
    delete effect;
    effect = nullptr;
  }

  if (rocket == nullptr && effect == nullptr) done = true;

  // Truncated toward zero; a frame time no int can hold (or NaN) keeps -1.
  lastStep = std::fabs(dt) < 2e9f ? static_cast<int32_t>(dt) : -1;
}

// Replaces the rocket by a burst effect chosen at random, centred on its head.
void Firework::Burst() {
  // Compared in double: u = 0.3f lies above 0.3 and makes a Smiley.
  const double u = UnitRandom();
  if (u < 0.2) {
    effect = new Trails();
    effect->texture = spriteTexture1;
  } else if (u < 0.3) {
    effect = new Ring();
    effect->texture = spriteTexture2;
  } else if (u < 0.35) {
    effect = new Smiley();
    effect->texture = spriteTexture2;
  } else if (u < 0.4) {
    effect = new Streamer();
    effect->texture = spriteTexture1;
  } else {
    effect = new Explosion();
    effect->texture = spriteTexture1;
  }
  effect->Reset(*rocket->origin);
  delete rocket;
  rocket = nullptr;
  burstSoundPlayed = false;
}

void Firework::Draw(float dt, int count) {
  if (rocket != nullptr) rocket->Draw(dt);
  if (effect != nullptr) effect->Draw(dt, count);
}
