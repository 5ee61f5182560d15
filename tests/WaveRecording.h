// What OpenAL Soft's wave-file driver wrote, for tests that listen to what was played:
// the driver's configuration and a reader of the WAV file it writes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// A recording: mono samples in -1..1 (the channels averaged), and the channels as
// they were written for what one channel alone shows (a sample at full scale).
struct Recording {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;
  std::vector<float> interleaved;

  // Peak of |x| over [begin, end) seconds.
  float Peak(double begin, double end) const;
  float Rms(double begin, double end) const;
  size_t Index(double seconds) const;
  // The sounding stretches [begin, end) in seconds: above `threshold`, with gaps
  // shorter than 30 ms bridged.
  std::vector<std::pair<double, double>> Bursts(float threshold) const;
};

// Reads a 16-bit or 32-bit float WAV file as written by the wave driver; an empty
// recording when there is no such file.
Recording ReadWave(const std::string& path);

// Writes an OpenAL Soft configuration at `config` that sends everything played to
// the WAV file `wav` (16-bit stereo at 44.1 kHz, no dither), with `periods` periods
// of 1024 samples in the device's buffer (3: a latency of 47 ms, 4: 71 ms).
void WriteWaveDriverConfig(const std::string& config, const std::string& wav, int periods = 3);
