// Clock: absolute time in seconds since 2001-01-01 00:00 UTC, one clock for every
// time field of the show. In fixed-step mode it is a virtual clock that the run
// loop advances by exactly one animation interval per timer frame.
#pragma once

namespace Platform {

double AbsoluteTimeGetCurrent();
double TimeIntervalSinceReferenceDate();  // the same clock, another name for the seed

// Fixed step: from now on the clock reads `start` until AdvanceVirtualClock moves it.
void UseVirtualClock(double start = 800000000.0);
bool VirtualClockActive();
void AdvanceVirtualClock(double seconds);

// A hidden page: while held the clock stands still; released, it goes on from where
// it stood, so the time it was held never passes for the show. The virtual clock
// moves only with frames and needs neither.
void HoldClock();
void ReleaseClock();

// The random seed the show uses: --seed when given, else the clock in whole seconds.
void SetRandomSeedOverride(unsigned seed);
unsigned RandomSeed();

}  // namespace Platform
