// One launched firework from lift-off to its last spark: a Rocket until the
// burst, 2.7 to 3 s after launch, then one burst effect chosen at random
// (Trails, Ring, Smiley, Streamer or Explosion) for 3 s more, then done. It owns
// whichever of the two is alive and deletes it at the next stage or with itself.
//
// The creator sets spriteTexture1, spriteTexture2 and sounds right after
// construction. Per frame: Draw, then Update, both with the same dt (0 while
// paused, which stops the clock and every transition).
#pragma once

#include "Classes/ParticleSystem.h"
#include "Classes/Rocket.h"

#include <cstdint>

class DelayedSounds;

class Firework {
 public:
  Rocket* rocket;          // owned; null from the burst on
  ParticleSystem* effect;  // owned; null before the burst and after its end
  float time;              // seconds since launch, as counted by Update
  float burstTime;         // when the rocket bursts
  float endTime;           // when the effect is removed: burstTime + 3
  bool done;               // both rocket and effect are gone
  bool burstSoundPlayed;   // cleared at the burst
  uint32_t spriteTexture1;  // sprite for Trails, Streamer and Explosion
  uint32_t spriteTexture2;  // sprite for Ring and Smiley
  const uint32_t* sounds;   // the view's table of 12 sound-effect ids
  int32_t lastStep;  // whole-number part of the previous Update's dt; -1 at first
  DelayedSounds* delayedSounds;  // set: the burst is heard once its sound reaches the camera
  double kindChoice;  // in [0, 1): chooses the burst's kind instead of a random number; -1 at first

  // Shared by all fireworks: the sound slots the next launch (1..3) and the next
  // burst (4..9) play.
  static int32_t currentLaunchSound;
  static int32_t currentSound;

  // x and z are the launch point on the ground, y the rise-speed adjustment;
  // `texture` is the rocket's spark sprite.
  Firework(unsigned int texture, float x, float y, float z);
  ~Firework();
  Firework(const Firework&) = delete;
  Firework& operator=(const Firework&) = delete;

  // Advances the timeline by dt seconds: the burst, the end of the effect, `done`.
  void Update(float dt);
  // Draws the rocket or the effect; `count` is the number of fireworks alive.
  void Draw(float dt, int count);

 private:
  void Burst();
  void PlayLaunchSound();
  void PlayBurstSound();
};
