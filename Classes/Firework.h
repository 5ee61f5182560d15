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
#include "Classes/ShellCatalogue.h"

#include <cstdint>
#include <string>

class DelayedSounds;

// The choosing number (see Firework::Burst) that makes the phone show's kind named
// ("explosion", "ring", "trails", "smiley", "streamer"); -1 for another name.
double ClassicKindChoice(const std::string& name);
// The name of the phone show's kind that a burst effect is; "" for another.
const char* ClassicKindName(const ParticleSystem& effect);

// The catalogue shells' sound slots in the view's table: booms in turn, the
// crackle, the whistle.
constexpr int kFirstShellBoomSlot = 12, kShellBoomSlots = 3, kCrackleSlot = 15, kWhistleSlot = 16;

class Firework {
 public:
  Rocket* rocket = nullptr;          // owned; null from the burst on
  ParticleSystem* effect = nullptr;  // owned; null before the burst and after its end
  float time = 0;                    // seconds since launch, as counted by Update
  float burstTime = 0;               // when the rocket bursts
  float endTime = 0;                 // when the effect is removed: burstTime + 3 (a shell's: its stars' end)
  bool done = false;                 // both rocket and effect are gone
  bool burstSoundPlayed = false;     // cleared at the burst
  uint32_t spriteTexture1 = 0;  // sprite for Trails, Streamer, Explosion and the catalogue
  uint32_t spriteTexture2 = 0;  // sprite for Ring and Smiley
  const uint32_t* sounds = nullptr;  // the view's table of sound-effect ids (kSoundSlots)
  int32_t lastStep = -1;  // whole-number part of the previous Update's dt; -1 at first
  DelayedSounds* delayedSounds = nullptr;  // set: the burst is heard once its sound reaches the camera
  double kindChoice = -1;  // in [0, 1): chooses the burst's kind instead of a random number; -1 at first
  Shell shell;        // a catalogue shell's kind, calibre and colours; no kind: the phone show's
  bool crackleHeard = false;  // a crackling shell's pops have been heard
  bool smokeLeft = false;     // its burst's smoke is in the sky
  bool burstNoted = false;    // its burst is in the show being recorded
  int cue = -1;               // the show file's cue it was launched for; -1: none
  float placeX = 0, placeZ = 0;  // where it was fired from, as a show file places it (metres)

  // Shared by all fireworks: the sound slots the next launch (1..3) and the next
  // burst (4..9) play.
  static int32_t currentLaunchSound;
  static int32_t currentSound;
  static int32_t currentShellBoom;  // 0 .. kShellBoomSlots - 1

  // x and z are the launch point on the ground, y the rise-speed adjustment;
  // `texture` is the rocket's spark sprite.
  Firework(unsigned int texture, float x, float y, float z);
  // A catalogue shell fired from the ground point (x, z): it rises for its
  // calibre's rise time, then bursts as its kind.
  Firework(const Shell& shell, unsigned int texture, float x, float z);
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
  void PlayShellSound(int slot, float level, float pitch);
};
