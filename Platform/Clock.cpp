/*
 * Reads the show's time either from a virtual value or from the system clock less the seconds
 * spent held. HoldClock freezes the reading and ReleaseClock adds the pause to what is left out.
 * Once UseVirtualClock has been called, nothing here switches back and holds no longer affect the
 * reading.
 */
#include "Platform/Clock.h"

#include <algorithm>
#include <chrono>

namespace Platform {
namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

bool virtualActive = false;
double virtualNow = 0.0;
bool held = false;
double heldSince = 0;  // the wall clock when the hold began
double lost = 0;       // seconds held so far, which the clock leaves out
bool seedOverridden = false;
unsigned seedOverride = 0;

double WallClock() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count() - kReferenceDateOffset;
}

}  // namespace

double AbsoluteTimeGetCurrent() {
  if (virtualActive) return virtualNow;
  return (held ? heldSince : WallClock()) - lost;
}

void HoldClock() {
  if (held) return;
  held = true;
  heldSince = WallClock();
}

void ReleaseClock() {
  if (!held) return;
  held = false;
  // Held at 100 and released at 130, lost grows by 30, so at 131 the clock reads 101. A system
  // clock set back meanwhile counts as no pause.
  lost += std::max(0.0, WallClock() - heldSince);
}

double TimeIntervalSinceReferenceDate() { return AbsoluteTimeGetCurrent(); }

void UseVirtualClock(double start) {
  virtualActive = true;
  virtualNow = start;
}

bool VirtualClockActive() { return virtualActive; }

void AdvanceVirtualClock(double seconds) { virtualNow += seconds; }

void SetRandomSeedOverride(unsigned seed) {
  seedOverridden = true;
  seedOverride = seed;
}

unsigned RandomSeed() {
  if (seedOverridden) return seedOverride;
  return static_cast<unsigned>(TimeIntervalSinceReferenceDate());
}

}  // namespace Platform
