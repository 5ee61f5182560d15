// The master limiter of the rendered mix (see MasterLimiter in SoundEngineInternal.h).
#include "AudioSupport/SoundEngineInternal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLookAheadSeconds = 0.001;
constexpr double kReleaseSeconds = 0.08;  // the time constant of the gain's return

}  // namespace

MasterLimiter::MasterLimiter(int sampleRate, float ceiling)
    : ceiling_(ceiling),
      lookAhead_(std::max(1, int(std::lround(sampleRate * kLookAheadSeconds)))),
      release_(float(1.0 - std::exp(-1.0 / (sampleRate * kReleaseSeconds)))),
      delayed_(2 * size_t(lookAhead_), 0.0f),
      needed_(size_t(lookAhead_ + 1), 1.0f),
      lows_(size_t(lookAhead_), 1.0f) {}

void MasterLimiter::Process(float* samples, int frames) {
  const size_t window = needed_.size();
  for (int f = 0; f < frames; ++f, ++frame_) {
    float* sample = samples + 2 * size_t(f);
    // The gain this frame needs to stay under the ceiling.
    const float peak = std::max(std::fabs(sample[0]), std::fabs(sample[1]));
    const float needed = peak > ceiling_ ? ceiling_ / peak : 1.0f;
    if (needed < 1.0f) sinceLoud_ = 0;
    needed_[frame_ % window] = needed;
    // The lowest gain needed over the look-ahead, averaged over the look-ahead: it
    // has come down to each loud frame's own by the time that frame leaves.
    float gain = 1.0f;
    if (sinceLoud_ <= 2 * lookAhead_) {
      lows_[frame_ % lows_.size()] = *std::min_element(needed_.begin(), needed_.end());
      double sum = 0;
      for (float low : lows_) sum += low;
      gain = float(sum / double(lows_.size()));
    } else {
      lows_[frame_ % lows_.size()] = 1.0f;
    }
    if (sinceLoud_ <= 2 * lookAhead_) ++sinceLoud_;
    // Down at once, back up slowly; close enough to 1 is 1, so a quiet mix passes exactly.
    gain_ = std::min(gain, gain_ + (1.0f - gain_) * release_);
    if (gain_ > 1.0f - 1e-6f) gain_ = 1.0f;

    float* slot = &delayed_[2 * (frame_ % size_t(lookAhead_))];
    const float left = slot[0], right = slot[1];  // the frame that came in lookAhead_ frames ago
    slot[0] = sample[0];
    slot[1] = sample[1];
    sample[0] = left * gain_;
    sample[1] = right * gain_;
  }
}
