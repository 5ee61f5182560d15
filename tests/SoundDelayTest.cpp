// The sound delay: a burst is heard once its sound has reached the camera, counted
// in frames of the running show; through the schedule itself, a real view and the
// real program's traces.
#include "Classes/DelayedSounds.h"
#include "Classes/EAGLView.h"
#include "Classes/Firework.h"
#include "HeadlessGL.h"
#include "Platform/Clock.h"
#include "ProgramRunner.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Frames sound needs over `units` world units at 60 frames a second.
double FramesFor(double units) { return units * kMetresPerUnit / kSpeedOfSound * 60; }

TEST(DelayedSoundsTest, DelayGrowsWithDistanceAndStaysWithinAMinute) {
  struct Case {
    Vector3f from;
    double frameSeconds;
    int frames;
  };
  const float inf = INFINITY, nan = NAN;
  const Case cases[] = {
      {Vector3f(0, 0, 70), 1.0 / 60, 1},                                            // at the listener: next frame
      {Vector3f(0, 0, 0), 1.0 / 60, static_cast<int>(std::lround(FramesFor(70)))},  // 70 units
      {Vector3f(50, 55, 0), 1.0 / 60, static_cast<int>(std::lround(FramesFor(std::sqrt(2500 + 3025 + 4900))))},
      {Vector3f(0, 0, 0), 0.2, static_cast<int>(std::lround(FramesFor(70) / 12))},  // inactive: 0.2 s frames
      {Vector3f(0, 0, -1e6f), 1.0 / 60, 3600},
      {Vector3f(inf, 0, 0), 1.0 / 60, 3600},
      {Vector3f(nan, 0, 0), 1.0 / 60, 1},
  };
  DelayedSounds sounds;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << "," << c.from.z << " @" << c.frameSeconds);
    sounds.SetListener(Vector3f(0, 0, 70), c.frameSeconds);
    EXPECT_EQ(sounds.DelayFrames(c.from), c.frames);
  }
  // A typical burst of the show, 70 to 110 units away, is heard 0.3 to 0.8 s late.
  EXPECT_GE(FramesFor(70) / 60, 0.3);
  EXPECT_LE(FramesFor(110) / 60, 0.8);
}

TEST(DelayedSoundsTest, PendingSoundsLeaveAfterTheirFramesAndAFullScheduleMakesRoom) {
  DelayedSounds sounds;
  sounds.SetListener(Vector3f(0, 0, 0), 1.0 / 60);
  const Vector3f twoFrames(0, 0, static_cast<float>(2 * kSpeedOfSound / kMetresPerUnit / 60));
  ASSERT_EQ(sounds.DelayFrames(twoFrames), 2);
  sounds.Play(7, 1, 0.4f, twoFrames);
  EXPECT_FALSE(sounds.Empty());
  sounds.Tick();
  EXPECT_FALSE(sounds.Empty());
  sounds.Tick();
  EXPECT_TRUE(sounds.Empty());

  // More than the schedule holds: none is lost, the earliest start early.
  for (int i = 0; i < kDelayedSoundCapacity + 5; ++i) sounds.Play(7, 1, 0.4f, twoFrames);
  sounds.Tick();
  EXPECT_FALSE(sounds.Empty());
  sounds.Tick();
  EXPECT_TRUE(sounds.Empty());
}

// The burst frame (the first with a firework bursting) and the frames of burst sounds.
struct Heard {
  int burst = -1;
  std::vector<int> sounds;
  std::vector<double> origin;
};

Heard BurstAndSounds(const std::vector<std::string>& trace) {
  Heard heard;
  for (size_t frame = 0; frame < trace.size(); ++frame) {
    for (const std::string& f : Fireworks(trace[frame]))
      if (heard.burst < 0 && f.find("\"bursting\"") != std::string::npos) {
        heard.burst = static_cast<int>(frame);
        heard.origin = Origin(f);
      }
    for (const std::vector<double>& s : Sounds(trace[frame]))
      if (s[0] >= 4 && s[0] <= 9) heard.sounds.push_back(static_cast<int>(frame));
  }
  return heard;
}

TEST(SoundDelayProgramTest, ABurstIsHeardLaterTheFartherItIs) {
  // Taps from the middle to the corners: bursts at different distances from the
  // camera, which stands at (0, 0, 70) looking at the origin.
  struct Case {
    float x, y;
  };
  const Case taps[] = {{160, 240}, {60, 240}, {300, 240}, {160, 40}, {20, 20}};
  std::vector<std::pair<double, int>> seen;
  for (const Case& tap : taps) {
    SCOPED_TRACE(testing::Message() << "tap " << tap.x << "," << tap.y);
    const std::string script = "5 tap " + std::to_string(tap.x) + " " + std::to_string(tap.y) + "\n";
    const Heard now = BurstAndSounds(TraceOf(script, 260));
    const Heard late = BurstAndSounds(TraceOf(script, 260, 1, "--sound-delay"));
    ASSERT_GT(now.burst, 0);
    ASSERT_EQ(now.sounds, std::vector<int>{now.burst});  // without the delay: heard as seen
    ASSERT_EQ(late.burst, now.burst);                    // the delay changes nothing seen
    ASSERT_EQ(late.sounds.size(), 1u);
    const std::vector<double>& o = late.origin;
    const double distance = std::sqrt(o[0] * o[0] + o[1] * o[1] + (o[2] - 70) * (o[2] - 70));
    const int delay = late.sounds[0] - late.burst;
    EXPECT_NEAR(delay, FramesFor(distance), 1.5) << "distance " << distance;
    EXPECT_GE(delay, 18);  // 0.3 s
    EXPECT_LE(delay, 48);  // 0.8 s
    seen.push_back({distance, delay});
  }
  // Farther is never sooner.
  for (const auto& a : seen)
    for (const auto& b : seen)
      if (a.first > b.first + 5) {
        EXPECT_GE(a.second, b.second) << a.first << " vs " << b.first;
      }
}

TEST(SoundDelayProgramTest, APauseHoldsAPendingSoundAndResumingLetsItGo) {
  const std::vector<std::string> plain = TraceOf("5 tap 160 240\n", 260, 1, "--sound-delay");
  const Heard unpaused = BurstAndSounds(plain);
  ASSERT_EQ(unpaused.sounds.size(), 1u);
  const int burst = unpaused.burst, delay = unpaused.sounds[0] - burst;
  ASSERT_GT(delay, 5);
  // Paused three frames after the burst, resumed a hundred frames later.
  const std::string script = "5 tap 160 240\n" + std::to_string(burst + 3) + " key p\n" +
                             std::to_string(burst + 103) + " key p\n";
  const std::vector<std::string> trace = TraceOf(script, 400, 1, "--sound-delay");
  const Heard paused = BurstAndSounds(trace);
  ASSERT_EQ(paused.burst, burst);
  ASSERT_EQ(paused.sounds.size(), 1u);
  EXPECT_TRUE(Flag(trace[burst + 50], "paused"));
  EXPECT_EQ(paused.sounds[0], unpaused.sounds[0] + 100);
}

// A firework cut short after its burst, before its sound arrives: still heard.
TEST(SoundDelayViewTest, ABurstCutShortIsStillHeard) {
  REQUIRE_GL();
  setenv("ALSOFT_DRIVERS", "null", 0);  // a silent device that still plays and tells
  ViewHarness harness(VESPERA_RESOURCES_DIR);
  ASSERT_TRUE(harness.ok());
  EAGLView* view = harness.view;
  view->soundDelay = true;
  auto frame = [&] {
    view->startedSounds.clear();
    Platform::AdvanceVirtualClock(1.0 / 60);
    view->drawView();
    return view->startedSounds;
  };
  view->userLaunch = true;
  frame();
  ASSERT_NE(view->myFireworks[0], nullptr);
  int frames = 0;
  while (view->myFireworks[0]->effect == nullptr && frames++ < 400) frame();
  ASSERT_NE(view->myFireworks[0]->effect, nullptr);
  ASSERT_FALSE(view->delayedSounds.Empty());

  // The next launch goes into slot 0 and cuts the burst short.
  view->nextFirework = 0;
  view->userLaunch = true;
  frame();
  ASSERT_NE(view->myFireworks[0], nullptr);
  EXPECT_EQ(view->myFireworks[0]->effect, nullptr);
  int burstsHeard = 0;
  for (int i = 0; i < 60 && !view->delayedSounds.Empty(); ++i)
    for (const EAGLView::StartedSound& s : frame()) burstsHeard += s.slot >= 4 && s.slot <= 9;
  EXPECT_TRUE(view->delayedSounds.Empty());
  EXPECT_EQ(burstsHeard, 1);
}

}  // namespace
