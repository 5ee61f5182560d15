// Input no show would send: a folder as the script, coordinates past any screen,
// fingers billions of points apart, a window larger than GL can draw, a script
// indexed by frame.
#include "HeadlessGL.h"
#include "Platform/Image.h"
#include "Run/Script.h"
#include "ProgramRunner.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(HostileInputTest, AFolderAsTheScriptIsOneLineAndStatusTwo) {
  const std::string folder = UniqueOutputPath("script-folder");
  mkdir(folder.c_str(), 0777);
  const ProgramRun run = Vespera("--headless --frames 2 --script " + folder);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_EQ(run.err, "vespera: --script " + folder + ": is a folder, not a script\n");
}

TEST(HostileInputTest, CoordinatesBeyondAMillionPointsAreRefusedWithTheirLine) {
  const char* refused[] = {"2 move 20 3e9 1", "1 tap 1e308 0", "1 down -1000001 0", "1 up 0 1e7",
                           "1 tilt 0 -2e6 0"};
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    std::vector<Harness::ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(Harness::ParseScript(std::string("1 down 10 10\n# two\n") + line + "\n", &events, &error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
  }
  std::vector<Harness::ScriptEvent> events;
  std::string error;
  EXPECT_TRUE(Harness::ParseScript("1 down 1000000 -1000000\n1 tilt 0 -1 0\n", &events, &error)) << error;

  const std::string script = UniqueOutputPath("huge.script");
  WriteFile(script, "1 down 10 10 0\n1 down 20 20 1\n2 move 20 3e9 1\n");
  const ProgramRun run = Vespera("--headless --frames 3 --script " + script);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("line 3: "), std::string::npos) << run.err;
}

// Scripts that would hold the run (a line without end, an endless file, a frame of a
// million events) are refused with their line, before the first frame.
TEST(HostileInputTest, ScriptsPastTheBoundsAreRefusedWithTheirLine) {
  std::string frameOfEvents, halfAFrame;
  for (int i = 0; i < 1000; ++i) frameOfEvents += "3 move 1 1 " + std::to_string(i) + "\n";
  for (int i = 0; i < 500; ++i) halfAFrame += "3 move 1 1 " + std::to_string(i) + "\n";
  const struct {
    std::string script;
    const char* error;  // "" for a script that is taken
  } cases[] = {
      {"1 key s # " + std::string(990, 'x') + "\n", ""},
      {"1 key s # " + std::string(991, 'x') + "\n", "line 1: longer than 1000 characters"},
      {frameOfEvents, ""},
      {frameOfEvents + "3 down 5 5 7\n", "line 1001: more than 1000 events on frame 3"},
      {halfAFrame + "2 tap 9 9\n", ""},
      {frameOfEvents + "2 tap 9 9\n", "line 1001: more than 1000 events on frame 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<Harness::ScriptEvent> events;
    std::string error;
    EXPECT_EQ(Harness::ParseScript(c.script, &events, &error), c.error[0] == '\0') << error;
    EXPECT_EQ(error, c.error);
  }
  const ProgramRun run = Vespera("--headless --frames 2 --script /dev/zero", "timeout 60");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "vespera: --script /dev/zero: larger than 64 MB: no script");
}

class FarTouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    harness = std::make_unique<ViewHarness>(std::string(VESPERA_TEST_DATA) + "/white");
    ASSERT_TRUE(harness->ok());
    view = harness->view;
  }
  std::unique_ptr<ViewHarness> harness;
  EAGLView* view = nullptr;
};

// Two fingers farther apart than an int counts still pinch the right way (the
// sanitizer build also sees no float-to-int overflow on the way).
TEST_F(FarTouchTest, FingersBillionsOfPointsApartPinchTheRightWay) {
  view->touchesBegan({{10, 10, 0}, {20, 20, 1}});
  view->touchesMoved({{10, 10, 0}, {20, 3e9f, 1}});
  float before = view->fieldOfView;
  view->touchesMoved({{10, 10, 0}, {20, 4e9f, 1}});  // spreading: narrower
  EXPECT_LT(view->fieldOfView, before);
  before = view->fieldOfView;
  view->touchesMoved({{10, 10, 0}, {20, -3e9f, 1}});  // closing: wider
  EXPECT_GT(view->fieldOfView, before);
}

// A release far from where the touch began is no tap, however far.
TEST_F(FarTouchTest, AReleaseFarAwayIsNoTapAndANearOneIs) {
  for (float far : {1e10f, -1e10f, 3e38f}) {
    view->userLaunch = false;
    view->touchesBegan({{100, 100, 0}});
    view->touchesEnded({{far, 100, 0}});
    EXPECT_FALSE(view->userLaunch) << far;
    view->touchesBegan({{100, 100, 0}});
    view->touchesEnded({{100, far, 0}});
    EXPECT_FALSE(view->userLaunch) << far;
  }
  view->touchesBegan({{100, 100, 0}});
  view->touchesEnded({{129.5f, 70.5f, 0}});
  EXPECT_TRUE(view->userLaunch);
}

// The index gives every frame the same event sets as a scan of the whole script.
TEST(HostileInputTest, TheFrameIndexGivesTheSameSetsAsAScan) {
  std::mt19937 random(7);
  const char* verbs[] = {"down", "move", "up", "tap", "key space", "resign", "activate", "tilt 0 -1 0"};
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const std::string verb = verbs[random() % 8];
    text += std::to_string(random() % 300) + " " + verb;
    if (verb == "down" || verb == "move" || verb == "up" || verb == "tap")
      text += " " + std::to_string(random() % 320) + " " + std::to_string(random() % 480);
    if (verb == "down" || verb == "move" || verb == "up") text += " " + std::to_string(random() % 3);
    text += "\n";
  }
  std::vector<Harness::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(Harness::ParseScript(text, &events, &error)) << error;
  const Harness::ScriptTimeline timeline(events);
  for (long frame = -1; frame <= 302; ++frame) {
    const auto scanned = Harness::EventSetsForFrame(events, frame);
    const auto indexed = timeline.EventSetsForFrame(frame);
    ASSERT_EQ(indexed.size(), scanned.size()) << "frame " << frame;
    for (size_t s = 0; s < scanned.size(); ++s) {
      ASSERT_EQ(indexed[s].size(), scanned[s].size());
      for (size_t e = 0; e < scanned[s].size(); ++e) EXPECT_EQ(indexed[s][e].line, scanned[s][e].line);
    }
  }
}

// A window larger than the surface may be is capped at 8192 a side, with one notice.
TEST(HostileInputTest, AHugeResizeIsCappedWithOneNotice) {
  const std::string script = UniqueOutputPath("huge-resize.script");
  const std::string shot = UniqueOutputPath("huge-resize.png");
  WriteFile(script, "1 resize 16384 16384\n2 resize 16384 300\n");
  const ProgramRun run = Vespera("--headless --frames 2 --script " + script + " --screenshot " + shot);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("capped at 8192"), std::string::npos) << run.err;
  Platform::Image image;
  std::string error;
  ASSERT_TRUE(Platform::DecodePNGFile(shot, &image, &error)) << error;
  EXPECT_EQ(image.width, 8192);  // the whole surface, its phone box 200 x 300 in the middle
  EXPECT_EQ(image.height, 300);
}

// A --size past the largest surface is capped as a script's resize is: said once.
TEST(HostileInputTest, ASizePastTheLargestSurfaceIsCappedWithOneNotice) {
  const std::string shot = UniqueOutputPath("huge-size.png");
  const ProgramRun run = Vespera("--headless --frames 1 --size 8193x100 --screenshot " + shot);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vespera: a window of 8193 x 100 pixels is larger than the surface can be; capped at 8192 a side\n");
  Platform::Image image;
  std::string error;
  ASSERT_TRUE(Platform::DecodePNGFile(shot, &image, &error)) << error;
  EXPECT_EQ(image.width, 8192);
  EXPECT_EQ(image.height, 100);
}

}  // namespace
