// FrameOutput: what a run hands each finished frame to, whatever keeps it (a video
// file today). The frame gives its picture and then its sound block; the output
// alone knows what it writes.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;

  // The sound an output takes: 48 kHz stereo, 800 sample frames per picture (one
  // frame at 60 frames a second), so that sound and picture stay locked.
  static constexpr int kSampleRate = 48000;
  static constexpr int kSamplesPerFrame = kSampleRate / 60;

  // Whether the output keeps sound at all (callers skip mixing when it does not).
  virtual bool wantsSound() const = 0;

  // One finished picture: RGBA, 8 bits a channel, top row first, width x height
  // pixels (scaled to the size the output was opened with when it differs, as after
  // a resize). False with a one-line reason in `error`.
  virtual bool addPicture(const uint8_t* rgba, int width, int height, std::string* error) = 0;

  // The sound of the same frame: kSamplesPerFrame stereo frames, interleaved floats.
  virtual bool addSound(const float* samples, std::string* error) = 0;

  // Completes the output and puts it under its name; until then nothing carries
  // that name. False with a one-line reason. Destroying an unfinished output
  // discards what it wrote.
  virtual bool finish(std::string* error) = 0;
};

}  // namespace Platform
