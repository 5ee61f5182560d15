// Reads a video file back through FFmpeg's own demuxers and decoders, for the tests
// of --video: what the streams are and what they decode to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedStream {
  std::string kind;   // "video" or "audio"
  std::string codec;  // FFmpeg's codec name: "h264", "vp9", "gif", "aac", "opus", "flac"
  std::string pixelFormat;
  int width = 0, height = 0;
  double frameRate = 0;  // the stream's base frame rate (ffprobe's r_frame_rate)
  int sampleRate = 0, channels = 0;
  long frames = 0;  // decoded pictures, or decoded sample frames for sound
  double seconds = 0;  // the stream's duration as the file says
};

struct DecodedVideo {
  std::string error;  // empty when the whole file decoded
  std::vector<DecodedStream> streams;
  std::vector<std::vector<uint8_t>> pictures;  // each decoded picture's planes, row by row
  std::vector<float> samples;                  // the sound, stereo interleaved
  const DecodedStream* stream(const std::string& kind) const;
};

// Decodes every stream of `path`; pictures are kept only when `keepPictures`.
DecodedVideo DecodeVideo(const std::string& path, bool keepPictures = false);
