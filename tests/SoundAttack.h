// How a sound starts, as the ear hears a bang: its loudest sample and its steepest rise,
// the most its level grows in 10 ms, the level being the peak over the last 40 ms
// (longer than a period of the lowest sound the show makes, so it follows the sound's
// envelope and not its waveform). In full scales.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct SoundAttack {
  double peak = 0, steepest = 0;
};

// `samples` interleaved, `channels` of them, at `rate` a second.
inline SoundAttack AttackOf(const std::vector<float>& samples, int channels, int rate) {
  const size_t block = size_t(rate / 1000 * channels);  // a millisecond's samples
  constexpr size_t kHold = 40, kRise = 10;               // milliseconds
  std::vector<double> blocks;
  for (size_t from = 0; from + block <= samples.size(); from += block) {
    double level = 0;
    for (size_t i = from; i < from + block; ++i) level = std::max(level, double(std::fabs(samples[i])));
    blocks.push_back(level);
  }
  SoundAttack attack;
  std::vector<double> held(blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    held[k] = *std::max_element(blocks.begin() + long(k >= kHold ? k - kHold + 1 : 0), blocks.begin() + long(k) + 1);
    attack.peak = std::max(attack.peak, held[k]);
    const double before = k >= kRise ? held[k - kRise] : 0;  // silence before the start
    attack.steepest = std::max(attack.steepest, held[k] - before);
  }
  return attack;
}
