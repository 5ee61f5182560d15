/*
 * Turns a WAV file into a Recording, measures stretches of it, and writes the driver configuration
 * that produces such a file. ReadWave walks the chunks once: the format chunk sets rate and
 * channels, which the data chunk then needs to fill both sample lists. Peak, Rms and Bursts work
 * on the mono list and rely on that rate; for a missing file the list is empty and they give 0 or
 * no bursts.
 */
#include "WaveRecording.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

typedef std::vector<uint8_t> Bytes;

uint32_t Little32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

float Recording::Peak(double begin, double end) const {
  float peak = 0;
  for (size_t i = Index(begin); i < Index(end); ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

float Recording::Rms(double begin, double end) const {
  double sum = 0;
  size_t from = Index(begin), to = Index(end);
  for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
  return to > from ? float(std::sqrt(sum / double(to - from))) : 0.0f;
}

size_t Recording::Index(double seconds) const {
  // Clamped at both ends, so a range past the recording is cut short; at 44100 Hz, 0.5 s gives
  // 22050.
  return std::min(samples.size(), size_t(std::max(0.0, seconds) * rate));
}

std::vector<std::pair<double, double>> Recording::Bursts(float threshold) const {
  std::vector<std::pair<double, double>> bursts;
  // At 44100 Hz this is 1323 samples, measured between loud samples, not from the burst's start.
  size_t gap = size_t(0.03 * rate), last = 0;
  bool open = false;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) < threshold) continue;
    if (open && i - last > gap) {
      bursts.back().second = double(last + 1) / rate;
      open = false;
    }
    if (!open) bursts.push_back({double(i) / rate, 0});
    open = true;
    last = i;
  }
  // A burst still sounding at the end has no later loud sample to close it.
  if (open) bursts.back().second = double(last + 1) / rate;
  return bursts;
}

Recording ReadWave(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Recording rec;
  int bits = 0;
  bool isFloat = false;
  // The chunks follow the 12-byte RIFF/WAVE header.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = Little32(b, at + 4);
    size_t body = at + 8, end = std::min(b.size(), body + size);
    if (!std::memcmp(&b[at], "fmt ", 4) && size >= 16) {
      isFloat = (b[body] | b[body + 1] << 8) == 3;
      rec.channels = b[body + 2] | b[body + 3] << 8;
      rec.rate = int(Little32(b, body + 4));
      bits = b[body + 14] | b[body + 15] << 8;
      // An extensible header keeps the real format code at the start of its subformat field, 24
      // bytes in.
      if (size >= 26 && (b[body] | b[body + 1] << 8) == 0xFFFE) isFloat = b[body + 24] == 3;
    } else if (!std::memcmp(&b[at], "data", 4) && rec.channels > 0) {
      size_t frame = size_t(rec.channels) * size_t(bits / 8);
      for (size_t f = body; f + frame <= end; f += frame) {
        float sum = 0;
        for (int c = 0; c < rec.channels; ++c) {
          size_t p = f + size_t(c) * size_t(bits / 8);
          float v = 0;
          if (bits == 16) {
            v = float(int16_t(b[p] | b[p + 1] << 8)) / 32768.0f;
          } else if (isFloat && bits == 32) {
            uint32_t u = Little32(b, p);
            std::memcpy(&v, &u, 4);
          }
          rec.interleaved.push_back(v);
          sum += v;
        }
        rec.samples.push_back(sum / float(rec.channels));
      }
    }
    // Chunks are padded to even length: a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  return rec;
}

void WriteWaveDriverConfig(const std::string& config, const std::string& wav, int periods) {
  // The temporary stream closes as the statement ends, so the file is written out before the
  // return.
  std::ofstream(config) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                           "frequency = 44100\ndither = false\nperiod_size = 1024\nperiods = " << periods
                        << "\n[wave]\nfile = " << wav << "\n";
}
