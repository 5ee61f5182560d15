// The music a show is set to: the sound engine streams the track; the view starts it
// when the show clock reaches it, pauses it with the clock, and keeps it in step.
#include "Classes/EAGLView.h"

#include "AudioSupport/SoundEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// On a sound card the track and the show clock part slowly (the card's own clock);
// beyond kMostMusicDrift for kDriftPatience the track is moved to the show's time.
// A busy machine's late frame or late mix parts them for a moment, and moving the
// track for that would be heard (a skip or a repeat): only a part beyond
// kFarMusicDrift moves it at once. Rendered runs never part.
constexpr double kMostMusicDrift = 0.05;
constexpr double kFarMusicDrift = 0.25;
constexpr double kDriftPatience = 0.5;

}  // namespace

void EAGLView::setMusic(double startsAt, double seconds) {
  hasMusic = true;
  musicPlaying = false;  // a new track: the engine's stream starts anew
  musicStart = startsAt;
  musicLength = seconds;
  musicSeconds = 0;
}

void EAGLView::musicStep() {
  if (!hasMusic) return;
  const double want = showClock() - musicStart;
  const bool running = !paused && !splashScreen && want >= 0 && want < musicLength;
  if (running && !musicPlaying) {
    SoundEngine_SetMusicTime(want);
    SoundEngine_PlayMusic();
    musicPlaying = true;
  } else if (!running && musicPlaying) {
    SoundEngine_PauseMusic();
    musicPlaying = false;
  }
  SoundEngine_UpdateMusic();
  double heard = 0, latency = 0;
  const bool measured = musicPlaying && SoundEngine_GetMusicTime(&heard) == 0;
  // A track started from silence keeps its start whole, so it is heard the device's
  // latency behind the show (a move while it sounds allows for that): only what it
  // falls behind beyond the latency is drift. Within the allowed drift the latency
  // cannot matter, so the device is asked for it only beyond.
  const double late = want - heard;
  if (measured && late > kMostMusicDrift) SoundEngine_GetMusicLatency(&latency);
  const double drift = late > 0 ? std::max(0.0, late - latency) : -late;
  if (measured && drift > kMostMusicDrift) {
    if (musicDriftSince < 0) musicDriftSince = want;
    if (drift > kFarMusicDrift || want - musicDriftSince >= kDriftPatience) {
      SoundEngine_SetMusicTime(want);
      musicDriftSince = -1;
    }
  } else {
    musicDriftSince = -1;
  }
  // What the trace shows: where in the track the show is (the engine's position
  // follows it to the sample in rendered runs, within the drift on a sound card).
  musicSeconds = want < 0 ? 0 : want > musicLength ? musicLength : want;
}

bool EAGLView::musicOver() const { return hasMusic && showClock() - musicStart >= musicLength; }
