// Which shells a run fires, as the program chooses the set: the K key from the next
// launch on.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsClassName(const std::string& effect) {
  for (const char* name : {"Explosion", "Ring", "Trails", "Smiley", "Streamer"})
    if (effect == name) return true;
  return false;
}

// A tap's rocket leaves in the frame after its finger lifts (frame F + 1 of "F tap").
TEST(ShellSetProgramTest, KSwitchesFromTheNextLaunchAndLeavesTheSkyAsItIs) {
  const std::string script =
      "5 tap 160 200\n"
      "10 key k\n"  // the first rocket is rising: it stays one of the five
      "30 tap 100 200\n"
      "40 key k\n"  // and back, while the second rises
      "60 tap 220 200\n";
  const std::map<int, SlotFirework> seen = FireworksBySlot(TraceOf(script, 400, 3));
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& [slot, s] : seen) {
    SCOPED_TRACE(slot);
    const bool catalogue = slot == 1;
    EXPECT_EQ(s.calibre, catalogue);
    EXPECT_EQ(s.noCalibre, !catalogue) << "a firework keeps its kind all its life";
    EXPECT_EQ(IsClassName(s.effect), !catalogue) << s.effect;
    EXPECT_FALSE(s.effect.empty());
  }
}

}  // namespace
