// The show clock held while a page is hidden: it stands still, and released it goes on
// from where it stood.
#include "Platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Clock, AHoldStopsTheClockAndTheHeldTimeNeverPasses) {
  const double before = Platform::AbsoluteTimeGetCurrent();
  Platform::HoldClock();
  const double held = Platform::AbsoluteTimeGetCurrent();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Platform::AbsoluteTimeGetCurrent(), held);
  Platform::HoldClock();  // a second hold changes nothing
  EXPECT_EQ(Platform::AbsoluteTimeGetCurrent(), held);
  Platform::ReleaseClock();
  const double released = Platform::AbsoluteTimeGetCurrent();
  EXPECT_GE(released, held);
  EXPECT_LT(released - before, 0.3) << "the 400 ms held passed for the show";
  Platform::ReleaseClock();  // a second release changes nothing
  EXPECT_LT(Platform::AbsoluteTimeGetCurrent() - before, 0.3);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(Platform::AbsoluteTimeGetCurrent(), released);  // it runs again
}

}  // namespace
