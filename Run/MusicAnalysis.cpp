// The track as the planner hears it. Onsets: aubio's detector's, with sudden rises
// of the level beside them, each moved to its attack (the steepest rise of a 1 ms
// energy envelope near it). Beats: a grid at the period aubio's tracker finds, laid
// on the onsets by dynamic programming, so that bursts meet the sound to the
// millisecond rather than to aubio's hop. aubio itself runs where the platform has
// it (the desktop's library, the page's build of it); this is the same everywhere.
#include "Run/Music.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Harness {
namespace {

constexpr double kBlock = 0.001;  // the envelope's step, seconds
constexpr double kAttackSearch = 0.04;  // how far from a detector's time an attack is looked for
constexpr double kShortWindow = 0.03;  // the span of an onset's and of the silence test's level
constexpr float kFloor = -120;         // the level of digital silence
constexpr double kPulse = 1.0;         // seconds between beats when the track has no beat

// Mean squares of the track in kBlock steps, summed for levels over any span.
class Envelope {
 public:
  explicit Envelope(const MusicTrack& track) : rate_(track.rate) {
    step_ = std::max(1, static_cast<int>(std::lround(kBlock * rate_)));
    sums_.push_back(0);
    double sum = 0;
    for (size_t i = 0; i < track.samples.size(); i += step_) {
      const size_t end = std::min(track.samples.size(), i + step_);
      for (size_t j = i; j < end; ++j) sum += double(track.samples[j]) * track.samples[j];
      sums_.push_back(sum);
    }
  }

  size_t blocks() const { return sums_.size() - 1; }
  double time(long block) const { return double(block) * step_ / rate_; }
  long block(double seconds) const { return std::lround(seconds * rate_ / step_); }

  // The RMS level of blocks [from, to), dB of full scale (a full-scale square: 0).
  float level(long from, long to) const {
    from = std::clamp(from, 0L, long(blocks()));
    to = std::clamp(to, from, long(blocks()));
    if (to == from) return kFloor;
    const double mean = (sums_[to] - sums_[from]) / (double(to - from) * step_);
    return mean > 1e-12 ? static_cast<float>(10 * std::log10(mean)) : kFloor;
  }
  float level(double from, double to) const { return level(block(from), block(to)); }

  // The block near `first`..`last` where the sound rises most steeply: the start of
  // its attack. What lies 40 dB under the loudest block near it (a resampler's
  // ringing before a click) counts as silence.
  long attack(double first, double last) const {
    constexpr long kSide = 4;  // blocks compared on either side
    const long around = std::lround(kAttackSearch / kBlock);
    const long from = std::max(0L, block(first) - around);
    const long to = std::min(long(blocks()) - kSide, block(last) + around);
    float loudest = kFloor;
    for (long k = from; k <= to; ++k) loudest = std::max(loudest, level(k, k + 1));
    const float quiet = loudest - 40;
    long best = block(first);
    float steepest = -1e9f;
    for (long k = from; k <= to; ++k) {
      const float rise = std::max(level(k, k + kSide), quiet) - std::max(level(k - kSide, k), quiet);
      if (rise > steepest) {
        steepest = rise;
        best = k;
      }
    }
    return best;
  }

 private:
  int rate_;
  int step_ = 1;
  std::vector<double> sums_;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Sudden rises of the level, 10 dB or more from the 20 ms before to the 10 ms after
// (from silence: from kSilenceLevel - 10), the steepest of each: what aubio's
// detectors miss of short sounds in a quiet passage, since their thresholds are not
// quite free of the level.
std::vector<double> EnvelopeOnsets(const Envelope& envelope) {
  constexpr long kBefore = 20, kAfter = 10, kApart = 30;  // blocks
  std::vector<double> onsets;
  long best = -1;
  float steepest = 0;
  for (long k = 0; k + kAfter <= long(envelope.blocks()); ++k) {
    const float after = envelope.level(k, k + kAfter);
    const float rise = after - std::max(envelope.level(k - kBefore, k), kSilenceLevel - 10);
    if (best >= 0 && k > best + kApart) {
      onsets.push_back(envelope.time(best));
      best = -1;
    }
    if (after < kSilenceLevel || rise < 10 || (best >= 0 && rise <= steepest)) continue;
    best = k;
    steepest = rise;
  }
  if (best >= 0) onsets.push_back(envelope.time(best));
  return onsets;
}

// Each onset at its attack, with its level and how far it rises. The detectors'
// times within 50 ms of each other are one onset (they place the same sound a little
// apart), and its attack is looked for around all of them; an attack within 30 ms of
// the one before is that one.
void PlaceOnsets(const Envelope& envelope, std::vector<double> found, MusicAnalysis* analysis) {
  std::sort(found.begin(), found.end());
  long last = -1000;
  for (size_t i = 0, j = 0; i < found.size(); i = ++j) {
    while (j + 1 < found.size() && found[j + 1] - found[j] < 0.05) ++j;
    const long at = envelope.attack(found[i], found[j]);
    if (at < last + std::lround(0.03 / kBlock)) continue;
    last = at;
    const long span = std::lround(kShortWindow / kBlock);
    float loudest = kFloor;
    for (long k = at; k <= at + span; ++k) loudest = std::max(loudest, envelope.level(k, k + span));
    analysis->onsets.push_back(envelope.time(at));
    analysis->onsetLevel.push_back(loudest);
    // Silence before counts as kSilenceLevel: rises compare between sounds.
    analysis->onsetRise.push_back(std::max(0.0f, loudest - std::max(kSilenceLevel, envelope.level(at - span, at))));
  }
}

// The beats: the chain of moments a period apart that best meets the onsets, found
// by dynamic programming over a 5 ms grid. A moment's best chain is its onset's
// weight (louder onsets weigh more) plus the best chain ending half a period to two
// periods before it, less a penalty that grows with the squared log of the gap
// against the period. So the grid keeps its phase on the music's own accents, holds
// the period through fills and silences, and lands on onsets to the millisecond.
// Beats in silence are dropped later, by their level.
std::vector<double> BeatGrid(const MusicAnalysis& analysis, double period) {
  constexpr double kStep = 0.005;
  constexpr float kTightness = 100;
  std::vector<double> beats;
  if (!(period > 0.1) || analysis.seconds <= 0) return beats;
  const size_t frames = size_t(analysis.seconds / kStep) + 1;
  std::vector<float> weight(frames, 0);
  std::vector<double> exact(frames, -1);
  std::vector<double> levels(analysis.onsetLevel.begin(), analysis.onsetLevel.end());
  const double loud = levels.empty() ? 0 : Median(levels) + 10;  // where weights reach 1
  for (size_t i = 0; i < analysis.onsets.size(); ++i) {
    const size_t f = std::min(frames - 1, size_t(std::lround(analysis.onsets[i] / kStep)));
    weight[f] = float(std::clamp((analysis.onsetLevel[i] - (loud - 30)) / 30, 0.05, 1.0));
    exact[f] = analysis.onsets[i];
  }
  const long shortest = std::lround(period / 2 / kStep), longest = std::lround(2 * period / kStep);
  std::vector<float> penalty(longest + 1);
  for (long gap = shortest; gap <= longest; ++gap)
    penalty[gap] = kTightness * float(std::pow(std::log(gap * kStep / period), 2));
  std::vector<float> score(frames);
  std::vector<long> before(frames, -1);
  for (size_t f = 0; f < frames; ++f) {
    float best = f >= size_t(shortest) ? -1e30f : 0;  // the first beats start chains
    for (long gap = shortest; gap <= longest && gap <= long(f); ++gap)
      if (score[f - gap] - penalty[gap] > best) best = score[f - gap] - penalty[gap], before[f] = long(f) - gap;
    score[f] = weight[f] + best;
  }
  // The chain from the best of the last two periods, back to its start.
  long f = long(frames) - 1;
  for (long k = f; k >= 0 && k > long(frames) - 1 - longest; --k)
    if (score[k] > score[f]) f = k;
  for (; f >= 0; f = before[f]) beats.push_back(exact[f] >= 0 ? exact[f] : f * kStep);
  std::reverse(beats.begin(), beats.end());
  return beats;
}

// The beat period the grid shows: the median of its beat-to-beat gaps near `guess`.
double GridPeriod(const std::vector<double>& beats, double guess) {
  std::vector<double> gaps;
  for (size_t i = 1; i < beats.size(); ++i)
    if (std::fabs(beats[i] - beats[i - 1] - guess) < guess / 4) gaps.push_back(beats[i] - beats[i - 1]);
  return gaps.empty() ? guess : Median(gaps);
}

// The beat grid at aubio's period, then at the period the grid itself keeps, with
// each beat's level over the half beat either side.
void PlaceBeats(const Envelope& envelope, double period, MusicAnalysis* analysis) {
  std::vector<double> beats;
  if (period > 0.1) {
    beats = BeatGrid(*analysis, period);
    // aubio's period is whole hops; the grid's own is finer.
    period = GridPeriod(beats, period);
    beats = BeatGrid(*analysis, period);
  }
  // A track with no beat of its own (a drone, a slow swell: aubio still finds a
  // period, but few beats fall on onsets) gets a calm pulse.
  const auto onOnset = std::count_if(beats.begin(), beats.end(), [&](double beat) {
    return std::binary_search(analysis->onsets.begin(), analysis->onsets.end(), beat);
  });
  const bool found = !beats.empty() && size_t(onOnset) * 4 >= beats.size();
  if (!found) beats = BeatGrid(*analysis, period = kPulse);
  analysis->tempo = found ? 60 / period : 0;
  for (double beat : beats) {
    analysis->beats.push_back(beat);
    analysis->beatLoudness.push_back(envelope.level(beat - period / 2, beat + period / 2));
  }
}

// The first and last moments louder than silence.
void FindSound(const Envelope& envelope, MusicAnalysis* analysis) {
  const long span = std::lround(kShortWindow / kBlock);
  const long blocks = long(envelope.blocks());
  long first = 0, last = blocks;
  while (first < blocks && envelope.level(first, first + span) < kSilenceLevel) ++first;
  while (last > first && envelope.level(last - span, last) < kSilenceLevel) --last;
  analysis->soundStart = std::min(envelope.time(first), analysis->seconds);
  analysis->soundEnd = std::min(envelope.time(last), analysis->seconds);
}

}  // namespace

bool AnalyseDetected(const MusicTrack& track, const MusicDetections& detected, MusicAnalysis* analysis,
                     std::string* error) {
  if (track.rate <= 0 || track.samples.empty()) {
    *error = track.name + ": no sound to analyse";
    return false;
  }
  MusicAnalysis result;
  result.name = track.name;
  result.seconds = track.seconds;
  const Envelope envelope(track);
  FindSound(envelope, &result);
  std::vector<double> onsets = detected.onsets, sudden = EnvelopeOnsets(envelope);
  onsets.insert(onsets.end(), sudden.begin(), sudden.end());
  PlaceOnsets(envelope, onsets, &result);
  PlaceBeats(envelope, Median(detected.periods), &result);
  *analysis = std::move(result);
  return true;
}

}  // namespace Harness
