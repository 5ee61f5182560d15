#include "Classes/DelayedSounds.h"

#include <cmath>

void DelayedSounds::SetListener(const Vector3f& where, double frameSeconds) {
  listener_ = where;
  if (frameSeconds > 0) frameSeconds_ = frameSeconds;
}

int DelayedSounds::DelayFrames(const Vector3f& from) const {
  const Vector3f d(from.x - listener_.x, from.y - listener_.y, from.z - listener_.z);
  const double seconds = static_cast<double>(d.Length()) * kMetresPerUnit / kSpeedOfSound;
  const double frames = std::round(seconds / frameSeconds_);
  // A far or broken place must not hold a sound for ever: a minute at most.
  if (!(frames >= 1)) return 1;
  return frames > 3600 ? 3600 : static_cast<int>(frames);
}

void DelayedSounds::Play(SoundEngineEffectID id, float level, float pitch, const Vector3f& from) {
  if (count_ == kDelayedSoundCapacity) {
    Start(pending_[0]);
    RemoveAt(0);
  }
  pending_[count_++] = {id, level, pitch, DelayFrames(from)};
}

void DelayedSounds::Tick() {
  for (int i = 0; i < count_;) {
    if (--pending_[i].framesLeft > 0) {
      ++i;
      continue;
    }
    Start(pending_[i]);
    RemoveAt(i);
  }
}

// Level and pitch are set as the sound starts: another burst may have used the
// same effect since this one was scheduled.
void DelayedSounds::Start(const Pending& sound) {
  SoundEngine_SetEffectPitch(sound.id, sound.pitch);
  SoundEngine_SetEffectLevel(sound.id, sound.level);
  SoundEngine_StartEffect(sound.id);
}

void DelayedSounds::RemoveAt(int index) {
  for (int i = index + 1; i < count_; ++i) pending_[i - 1] = pending_[i];
  --count_;
}
