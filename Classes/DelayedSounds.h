// Burst sounds that wait for their sound to reach the camera.
//
// A sound is scheduled with the level and pitch it is to start with and the place
// it comes from; its delay, the time sound needs from there to the listener, is
// counted in timer frames of the running show: Tick is called once for each frame
// whose clock runs, so a pause holds every pending sound and resuming lets them go
// on. A due sound starts through the sound engine's ordinary start, on the frame it
// is heard. The schedule owns its entries, not the fireworks: a firework cut short
// after its burst is still heard.
#pragma once

#include "AudioSupport/SoundEngine.h"
#include "Classes/Vector3f.h"

constexpr int kDelayedSoundCapacity = 32;

// World units are taken as metres times this, so that a burst of the show, 60 to
// 160 units from the camera, is heard 0.3 to 0.8 s after it is seen.
constexpr float kMetresPerUnit = 1.75f;
constexpr float kSpeedOfSound = 343;  // metres a second

class DelayedSounds {
 public:
  // Where the listener (the camera) is, in world units, and how long a frame lasts.
  void SetListener(const Vector3f& where, double frameSeconds);
  // The frames sound needs from `from` to the listener: at least 1.
  int DelayFrames(const Vector3f& from) const;
  // Starts effect `id` at `level` and `pitch` once its sound from `from` arrives.
  // With the schedule full, the earliest pending sound starts now to make room.
  void Play(SoundEngineEffectID id, float level, float pitch, const Vector3f& from);
  // One frame of the running show: the sounds due now start, in the order scheduled.
  void Tick();
  bool Empty() const { return count_ == 0; }

 private:
  struct Pending {
    SoundEngineEffectID id;
    float level;
    float pitch;
    int framesLeft;
  };
  static void Start(const Pending& sound);
  void RemoveAt(int index);

  Pending pending_[kDelayedSoundCapacity] = {};
  int count_ = 0;
  Vector3f listener_;
  double frameSeconds_ = 1.0 / 60.0;
};
