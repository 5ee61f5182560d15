// What the page asks of the running show from the browser: a track it decoded and
// heard with its own build of aubio, to plan a show to and play, the show played so
// far, for a link that plays it again, and the calm mode as the visitor's setting
// changes.
#include "Run/ShowRun.h"

#include "Classes/EAGLView.h"

#include <emscripten.h>

#include <cstdio>
#include <string>

namespace {

Harness::MusicTrack Track(const char* name, const float* samples, int count, int rate) {
  Harness::MusicTrack track;
  track.name = name;
  if (samples != nullptr && count > 0 && rate > 0) {
    track.samples.assign(samples, samples + count);
    track.rate = rate;
    track.seconds = double(count) / rate;
  }
  return track;
}

}  // namespace

extern "C" {

// 0 when the show to the track has begun; else 1 after one line on standard error.
EMSCRIPTEN_KEEPALIVE int vespera_play_track(const char* name, const float* heard, int heardCount, int heardRate,
                                            const double* onsets, int onsetCount, const double* periods,
                                            int periodCount, const float* playing, int playingCount,
                                            int playingRate) {
  Harness::ShowRun* run = Harness::ShowRun::Current();
  std::string error = std::string(name) + ": the show has not started";
  Harness::MusicDetections detected;
  if (onsets != nullptr && onsetCount > 0) detected.onsets.assign(onsets, onsets + onsetCount);
  if (periods != nullptr && periodCount > 0) detected.periods.assign(periods, periods + periodCount);
  if (run != nullptr && run->PlayTrack(Track(name, heard, heardCount, heardRate), detected,
                                       Track(name, playing, playingCount, playingRate), &error))
    return 0;
  std::fprintf(stderr, "vespera: %s\n", error.c_str());
  return 1;
}

// 1 while the information screen is open: the page shows its own buttons over it.
EMSCRIPTEN_KEEPALIVE int vespera_info_open() {
  Harness::ShowRun* run = Harness::ShowRun::Current();
  return run != nullptr && run->view() != nullptr && run->view()->splashScreen ? 1 : 0;
}

// The calm mode on (1) or off (0), as the visitor's reduced-motion setting changes.
EMSCRIPTEN_KEEPALIVE void vespera_set_calm(int on) {
  Harness::ShowRun* run = Harness::ShowRun::Current();
  if (run != nullptr && run->view() != nullptr) run->view()->setCalm(on != 0);
}

// The show played so far as a show file's text; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* vespera_played_show() {
  static std::string text;
  Harness::ShowRun* run = Harness::ShowRun::Current();
  text = run != nullptr ? run->PlayedShowText() : "";
  return text.c_str();
}

}  // extern "C"
