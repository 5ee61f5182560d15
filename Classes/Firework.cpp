#include "Classes/Firework.h"

#include "Classes/DelayedSounds.h"
#include "Classes/Explosion.h"
#include "Classes/Ring.h"
#include "Classes/ShellRise.h"
#include "Classes/ShellStars.h"
#include "Classes/Smiley.h"
#include "Classes/Streamer.h"
#include "Classes/Trails.h"
#include "AudioSupport/SoundEngine.h"
#include "MathUtils.h"

#include <cmath>

double ClassicKindChoice(const std::string& name) {
  // Numbers inside the ranges Burst divides [0, 1) into.
  if (name == "trails") return 0.1;
  if (name == "ring") return 0.25;
  if (name == "smiley") return 0.32;
  if (name == "streamer") return 0.37;
  if (name == "explosion") return 0.7;
  return -1;
}

const char* ClassicKindName(const ParticleSystem& effect) {
  if (dynamic_cast<const Trails*>(&effect) != nullptr) return "trails";
  if (dynamic_cast<const Ring*>(&effect) != nullptr) return "ring";
  if (dynamic_cast<const Smiley*>(&effect) != nullptr) return "smiley";
  if (dynamic_cast<const Streamer*>(&effect) != nullptr) return "streamer";
  if (dynamic_cast<const Explosion*>(&effect) != nullptr) return "explosion";
  return "";
}

int32_t Firework::currentLaunchSound = 1;
int32_t Firework::currentSound = 4;
int32_t Firework::currentShellBoom = 0;

Firework::Firework(unsigned int texture, float x, float y, float z) : rocket(new Rocket()) {
  static_cast<ParticleSystem*>(rocket)->Reset(Vector3f(x, y, z));
  burstTime = Random(2.7f, 3);
  endTime = burstTime + 3;
  rocket->texture = texture;
}

Firework::Firework(const Shell& shell, unsigned int texture, float x, float z)
    : burstTime(RiseTime(shell.calibre)), shell(shell) {
  ShellRise* rise = new ShellRise(shell);
  rise->Fire(x, z);
  rise->texture = texture;
  rocket = rise;
  endTime = burstTime + 3;  // until the burst tells how long its stars burn
}

Firework::~Firework() {
  delete rocket;
  delete effect;
}

void Firework::Update(float dt) {
  // 1. Launch sound, in the first update (time still exactly 0).
  if (time == 0) PlayLaunchSound();

  // 2. A frame time equal to the previous one's whole-number part is not counted.
  if (static_cast<float>(lastStep) != dt) time += dt;

  // 3. The burst.
  if (time > burstTime && rocket != nullptr) Burst();

  // 4. Burst sound, once per burst; a crackling shell's pops when its stars end.
  if (!burstSoundPlayed && time > burstTime) PlayBurstSound();
  if (shell.kind != nullptr && shell.kind->crackle && !crackleHeard && effect != nullptr &&
      time > burstTime + shell.kind->burn) {
    PlayShellSound(kCrackleSlot, 0.7f, 1);
    crackleHeard = true;
  }

  // 5. The end of the effect.
  if (time > endTime && effect != nullptr) {
    delete effect;
    effect = nullptr;
  }

  if (rocket == nullptr && effect == nullptr) done = true;

  // Truncated toward zero; a frame time no int can hold (or NaN) keeps -1.
  lastStep = std::fabs(dt) < 2e9f ? static_cast<int32_t>(dt) : -1;
}

// Successive fireworks take the launch copies 1, 2, 3 in turn, so that sounds of
// launches close together overlap instead of cutting each other off.
void Firework::PlayLaunchSound() {
  if (shell.whistle) {
    PlayShellSound(kWhistleSlot, 0.5f, 1);
    return;
  }
  if (sounds != nullptr) {
    const SoundEngineEffectID id = sounds[currentLaunchSound];
    SoundEngine_SetEffectLevel(id, 0.2f);
    SoundEngine_SetEffectPitch(id, Random(0.3f, 0.5f));
    SoundEngine_SetEffectPosition(id, 0, 0, 0);
    SoundEngine_StartEffect(id);
  }
  currentLaunchSound += 1;
  if (currentLaunchSound > 3) currentLaunchSound = 1;
}

// The bursts take slots 4 to 9 in turn; their position stays the engine's default.
void Firework::PlayBurstSound() {
  if (shell.kind != nullptr) {
    // A larger shell's report is louder and deeper.
    const int step = shell.calibre - kSmallestCalibre;
    PlayShellSound(kFirstShellBoomSlot + currentShellBoom, std::min(1.0f, 0.6f + 0.13f * static_cast<float>(step)),
                   (1 - 0.13f * static_cast<float>(step)) * Random(0.95f, 1.05f));
    currentShellBoom = (currentShellBoom + 1) % kShellBoomSlots;
    burstSoundPlayed = true;
    return;
  }
  if (sounds != nullptr) {
    const SoundEngineEffectID id = sounds[currentSound];
    const float pitch = Random(0.3f, 0.5f);
    if (delayedSounds != nullptr && effect != nullptr) {
      delayedSounds->Play(id, 1, pitch, *effect->origin);
    } else {
      SoundEngine_SetEffectPitch(id, pitch);
      SoundEngine_SetEffectLevel(id, 1);
      SoundEngine_StartEffect(id);
    }
  }
  burstSoundPlayed = true;
  currentSound += 1;
  if (currentSound > 9) currentSound = 4;
}

// A catalogue shell's sound, heard from the burst when sounds travel.
void Firework::PlayShellSound(int slot, float level, float pitch) {
  if (sounds == nullptr) return;
  const SoundEngineEffectID id = sounds[slot];
  if (delayedSounds != nullptr && effect != nullptr) {
    delayedSounds->Play(id, level, pitch, *effect->origin);
    return;
  }
  SoundEngine_SetEffectPitch(id, pitch);
  SoundEngine_SetEffectLevel(id, level);
  SoundEngine_SetEffectPosition(id, 0, 0, 0);
  SoundEngine_StartEffect(id);
}

// Replaces the rocket by a burst effect chosen at random, centred on its head.
void Firework::Burst() {
  if (shell.kind != nullptr) {
    ShellStars* stars = new ShellStars(shell);
    stars->texture = spriteTexture1;
    stars->Reset(*rocket->origin);
    endTime = burstTime + stars->Duration();
    effect = stars;
    delete rocket;
    rocket = nullptr;
    burstSoundPlayed = false;
    return;
  }
  // Compared in double: u = 0.3f lies above 0.3 and makes a Smiley.
  const double u = kindChoice >= 0 ? kindChoice : UnitRandom();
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
