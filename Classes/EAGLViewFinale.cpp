// The finale, and the key commands that stand for no touch.
#include "Classes/EAGLView.h"

#include "Platform/Application.h"

#include <iterator>

namespace {

// Burst kinds by the number that chooses them (see Firework::Burst).
constexpr double kTrails = 0.1, kRing = 0.25, kSmiley = 0.32, kStreamer = 0.37, kExplosion = 0.7;

// One launch of the finale: seconds after the previous one, where on the screen
// (fanned from the middle out to both sides, higher as it goes on), and its kind.
struct FinaleLaunch {
  double gap;
  float x, y;
  double kind;
};
constexpr FinaleLaunch kFinale[] = {
    {0.0, 160, 220, kExplosion}, {0.4, 70, 180, kRing},       {0.4, 250, 180, kRing},
    {0.4, 115, 140, kTrails},    {0.35, 205, 140, kTrails},   {0.35, 25, 200, kStreamer},
    {0.35, 295, 200, kStreamer}, {0.3, 90, 100, kExplosion},  {0.3, 230, 100, kExplosion},
    {0.3, 160, 160, kSmiley},    {0.12, 45, 80, kExplosion},  {0.12, 275, 80, kExplosion},
    {0.12, 130, 40, kTrails},    {0.12, 190, 40, kExplosion},
};
constexpr int kFinaleSize = static_cast<int>(std::size(kFinale));
constexpr double kCalmFinalePace = 2;  // calm's finale: the same launches, twice the gaps

}  // namespace

void EAGLView::keyCommand(const std::string& name) {
  if (name == "g") litSky = !litSky;
  if (name == "c") setCalm(!calm);
  if (name == "F") startFinale();
  // The launch step reads the set at each launch, so what is in the sky goes on as it was.
  std::string unused;
  if (name == "k") ParseShellSet(showOptions.shells.classic ? "grand" : "classic", &showOptions.shells, &unused);
}

void EAGLView::startFinale() {
  if (finaleLaunches >= 0 && finaleLaunches < kFinaleSize) return;
  finaleLaunches = 0;
  finaleNext = newTime;
}

bool EAGLView::finaleLaunchDue(float* screenX, float* screenY, double* kind) const {
  if (finaleLaunches < 0 || finaleLaunches >= kFinaleSize || newTime < finaleNext) return false;
  const FinaleLaunch& next = kFinale[finaleLaunches];
  *screenX = next.x;
  *screenY = next.y;
  *kind = next.kind;
  return true;
}

void EAGLView::takeFinaleLaunch() {
  ++finaleLaunches;
  if (finaleLaunches < kFinaleSize) finaleNext = newTime + kFinale[finaleLaunches].gap * (calm ? kCalmFinalePace : 1);
  // A launch happens only with a slot free, so this ends.
  while (myFireworks[nextFirework] != nullptr) nextFirework = nextFirework + 1 < kFireworkSlots ? nextFirework + 1 : 0;
}

void EAGLView::endAfterFinale() {
  // A show file played to a finale time ends with its last cue; one set to music (its
  // cues, if any, all played) ends with the track.
  const bool cuesPlayed = nextShowBurst >= showBursts.size();
  const bool showOver = hasMusic ? cuesPlayed && musicOver() : finaleAt >= 0 && !showBursts.empty() && cuesPlayed;
  const bool finaleOver = finaleLaunches >= kFinaleSize || showOver;
  if (finaleOver && currentCount == 0 && !userLaunch && delayedSounds.Empty()) Platform::Quit();
}
