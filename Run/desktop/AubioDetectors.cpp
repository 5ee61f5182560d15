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

struct AubioBuffers {
  explicit AubioBuffers(uint_t hop) : in(new_fvec(hop)), out(new_fvec(1)) {}
  ~AubioBuffers() {
    del_fvec(in);
    del_fvec(out);
  }
  // Fills `in` with the hop of samples at `at` (zeros past the end).
  void take(const std::vector<float>& samples, size_t at) {
    for (uint_t i = 0; i < in->length; ++i) in->data[i] = at + i < samples.size() ? samples[at + i] : 0;
  }
  fvec_t* in;
  fvec_t* out;
};

std::vector<double> AubioOnsets(const MusicTrack& track) {
  std::unique_ptr<aubio_onset_t, void (*)(aubio_onset_t*)> onset(
      new_aubio_onset("default", Scaled(kWindow, track.rate), Scaled(kHop, track.rate), track.rate), del_aubio_onset);
  std::vector<double> onsets;
  if (!onset) return onsets;
  // aubio tests for silence at the hop where it decides, which for a short sound
  // (a click) is already quiet: the onsets' own levels are tested instead.
  aubio_onset_set_silence(onset.get(), kNeverSilent);
  aubio_onset_set_minioi_s(onset.get(), 0.04f);
  AubioBuffers buffers(Scaled(kHop, track.rate));
  for (size_t at = 0; at < track.samples.size(); at += buffers.in->length) {
    buffers.take(track.samples, at);
    aubio_onset_do(onset.get(), buffers.in, buffers.out);
    if (buffers.out->data[0] != 0) onsets.push_back(aubio_onset_get_last_s(onset.get()));
  }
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
  AubioBuffers buffers(Scaled(kHop, track.rate));
  for (size_t at = 0; at < track.samples.size(); at += buffers.in->length) {
    buffers.take(track.samples, at);
    aubio_tempo_do(tempo.get(), buffers.in, buffers.out);
    if (buffers.out->data[0] != 0) periods.push_back(aubio_tempo_get_period_s(tempo.get()));
  }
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
