// VideoWriter: the show as a video file, encoded through FFmpeg's libraries (never
// by running a program). The file name's extension chooses the kind:
//   .mp4   H.264 (yuv420p) with AAC sound     .webm  VP9 (yuv420p) with Opus sound
//   .mkv   H.264 (yuv420p) with FLAC sound    .gif   no sound, 30 pictures a second
// Pictures arrive at 60 a second; a GIF keeps every second one, in a palette made
// for a dark sky with bright sparks (no dithering, so sparks stay crisp). H.264 and
// VP9 need even sizes: an odd last column or row is left out.
//
// Encoding may run behind the calls (on a thread of its own, a few frames behind, the
// caller waiting when it is that far behind): a failure is reported by the call after
// it, or by complete().
//
// The file is written under a hidden temporary name beside the target and renamed
// over it by finish(); a failure or an unfinished writer leaves nothing under the
// target's name. A target that exists and is not a regular file (a device, a FIFO)
// is written in place and never removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Harness {

// A video file being written: it takes each frame's picture and then its sound block.
class VideoFile {
 public:
  virtual ~VideoFile() = default;

  // The sound a video takes: 48 kHz stereo, 800 sample frames per picture (one
  // frame at 60 frames a second), so that sound and picture stay locked.
  static constexpr int kSampleRate = 48000;
  static constexpr int kSamplesPerFrame = kSampleRate / 60;

  // Whether the file keeps sound at all (callers skip mixing when it does not).
  virtual bool wantsSound() const = 0;

  // One finished picture: RGBA, 8 bits a channel, top row first, width x height
  // pixels (scaled to the size the file was opened with when it differs, as after
  // a resize). False with a one-line reason in `error`.
  virtual bool addPicture(const uint8_t* rgba, int width, int height, std::string* error) = 0;

  // The sound of the same frame: kSamplesPerFrame stereo frames, interleaved floats.
  virtual bool addSound(const float* samples, std::string* error) = 0;

  // Completes the file short of its name (the encoders flushed, the container
  // closed); commit() then puts it under its name. Until then nothing carries that
  // name. False with a one-line reason. Destroying an uncommitted file discards what
  // it wrote.
  virtual bool complete(std::string* error) = 0;
  virtual bool commit(std::string* error) = 0;
  bool finish(std::string* error) { return complete(error) && commit(error); }
};


// Whether the extension of `path` names a kind of video this writer makes.
bool IsVideoFileName(const std::string& path);

// The extensions the writer knows, for messages: ".mp4, .webm, .mkv or .gif".
const char* VideoFileKinds();

// Opens a video of width x height pixels for `path`; null with a one-line reason.
std::unique_ptr<VideoFile> OpenVideoFile(const std::string& path, int width, int height, std::string* error);

}  // namespace Harness
