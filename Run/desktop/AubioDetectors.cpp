// aubio's detectors over a track: its onset detector's times and the beat period its
// tracker settles on, for the analysis (Run/MusicAnalysis.cpp) to place.
#include "Run/Music.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Harness {
namespace {

// Window and hop at kAnalysisRate (23 and 11.6 ms, as aubio's own at 44.1 kHz);
// other rates scale them by the nearest power of two (see Scaled).
constexpr uint_t kWindow = 512, kHop = 256;
constexpr float kNeverSilent = -1000;  // aubio's silence threshold that nothing is under

// `samples` at kAnalysisRate as many at `rate`, to the nearest power of two times.
uint_t Scaled(uint_t samples, int rate) {
  const double times = std::exp2(std::round(std::log2(double(rate) / kAnalysisRate)));
  return std::max<uint_t>(32, uint_t(samples * times));
}

// Runs `detect` (an aubio detector's do: a hop in, a flag out) over the track hop by
// hop (zeros past its end) and calls `hit` after each hop where it flags.
template <typename Detect, typename Hit>
void EachHit(const MusicTrack& track, Detect detect, Hit hit) {
  const uint_t hop = Scaled(kHop, track.rate);
  std::unique_ptr<fvec_t, void (*)(fvec_t*)> in(new_fvec(hop), del_fvec), out(new_fvec(1), del_fvec);
  for (size_t at = 0; at < track.samples.size(); at += hop) {
    for (uint_t i = 0; i < hop; ++i) in->data[i] = at + i < track.samples.size() ? track.samples[at + i] : 0;
    detect(in.get(), out.get());
    if (out->data[0] != 0) hit();
  }
}

std::vector<double> AubioOnsets(const MusicTrack& track) {
  std::unique_ptr<aubio_onset_t, void (*)(aubio_onset_t*)> onset(
      new_aubio_onset("default", Scaled(kWindow, track.rate), Scaled(kHop, track.rate), track.rate), del_aubio_onset);
  std::vector<double> onsets;
  if (!onset) return onsets;
  // aubio tests for silence at the hop where it decides, which for a short sound
  // (a click) is already quiet: the onsets' own levels are tested instead.
  aubio_onset_set_silence(onset.get(), kNeverSilent);
  aubio_onset_set_minioi_s(onset.get(), 0.04f);
  EachHit(track, [&](fvec_t* in, fvec_t* out) { aubio_onset_do(onset.get(), in, out); },
          [&] { onsets.push_back(aubio_onset_get_last_s(onset.get())); });
  return onsets;
}

// The beat period aubio's tracker estimates at each of its beats (its beats themselves
// lose their phase now and then; the analysis's grid keeps it).
std::vector<double> AubioPeriods(const MusicTrack& track) {
  std::unique_ptr<aubio_tempo_t, void (*)(aubio_tempo_t*)> tempo(
      new_aubio_tempo("default", Scaled(kWindow, track.rate), Scaled(kHop, track.rate), track.rate), del_aubio_tempo);
  std::vector<double> periods;
  if (!tempo) return periods;
  aubio_tempo_set_silence(tempo.get(), kNeverSilent);
  EachHit(track, [&](fvec_t* in, fvec_t* out) { aubio_tempo_do(tempo.get(), in, out); },
          [&] { periods.push_back(aubio_tempo_get_period_s(tempo.get())); });
  return periods;
}

void Quiet(sint_t, const char_t*, void*) {}  // aubio's complaints reach nobody; ours are one line

}  // namespace

bool AnalyseTrack(const MusicTrack& track, MusicAnalysis* analysis, std::string* error) {
  aubio_log_set_function(Quiet, nullptr);
  MusicDetections detected;
  if (track.rate > 0 && !track.samples.empty()) {
    detected.onsets = AubioOnsets(track);
    detected.periods = AubioPeriods(track);
  }
  return AnalyseDetected(track, detected, analysis, error);
}

}  // namespace Harness
