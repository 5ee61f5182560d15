// Windows of every shape and the screensaver mode, through the real program: the
// scene to every corner, the overlay in the phone box, taps beside it, the picture of
// a 2:3 window kept, and a screensaver's timing, sound and signals.
#include "Platform/Image.h"
#include "Run/OutputFile.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Box {
  int x, y, width, height;
};

bool IsWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// The ground's tint at time of day 9 over a white backdrop; stars may only add to it.
bool IsBackdrop(const uint8_t* p) { return p[0] >= 49 && p[1] >= 49 && p[2] >= 100 && !IsWhite(p); }

// A white backdrop, an opaque white help picture, bar and info button, every other
// picture clear: the ground shows its tint and the overlay marks where it is drawn.
std::string WhiteOverlayResources() {
  const std::string folder = UniqueOutputPath("white-overlay");
  std::system(("rm -rf " + folder + " && cp -r " VESPERA_TEST_DATA "/white " + folder).c_str());
  const uint8_t white[4] = {255, 255, 255, 255};
  for (const char* name : {"help.png", "bar.png", "info.png"}) {
    std::string error;
    EXPECT_TRUE(Harness::WritePNGFile(folder + "/" + name, 1, 1, white, &error)) << error;
  }
  return folder;
}

TEST(ShapesTest, EveryShapeShowsTheSceneToItsEdgesAndTheOverlayOnlyInThePhoneBox) {
  struct Case {
    int width, height;
    Box box;
  };
  const Case cases[] = {
      {960, 480, {320, 0, 320, 480}},   // 2:1
      {480, 960, {0, 120, 480, 720}},   // 1:2
      {320, 1280, {0, 400, 320, 480}},  // 1:4
      {1280, 320, {534, 1, 212, 318}},  // 4:1, a box at a scale that is not whole
  };
  const std::string resources = WhiteOverlayResources(), script = UniqueOutputPath("resize.script");
  for (const Case& c : cases) {
    for (bool resized : {false, true}) {
      // The size from the start, or a script's resize from 320 x 480 to it.
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (resized ? " by resize" : ""));
      const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
      WriteFile(script, "1 resize " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n");
      const std::string shot = UniqueOutputPath("shape.png");
      const ProgramRun run = Vespera("--headless --seed 1 --frames 2 --resources " + resources + " --screenshot " +
                                     shot + (resized ? " --script " + script : " --size " + size));
      ASSERT_EQ(run.status, 0) << run.err;
      const Platform::Image image = Screenshot(shot);
      ASSERT_EQ(image.width, c.width);
      ASSERT_EQ(image.height, c.height);
      const Box& b = c.box;
      auto inBox = [&](int x, int y) { return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height; };

      // The help picture fills the box; beside it only a star may be white.
      int whiteOutside = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          if (inBox(x, y))
            ASSERT_TRUE(IsWhite(At(image, x, y))) << "pixel " << x << "," << y;
          else
            whiteOutside += IsWhite(At(image, x, y));
        }
      EXPECT_LE(whiteOutside, 3);

      // The backdrop's top edge lies 700 above eye level (the box's middle row) at depth
      // 1000, where the box's half-height is 1050. Below it, every row's outermost
      // pixels and every column's lowest one outside the box show its tint.
      const int top = static_cast<int>(std::ceil(b.y + b.height / 2.0 * (1 - 700.0 / 1050.0))) + 1;
      for (int y = top; y < c.height; ++y) {
        ASSERT_TRUE(inBox(0, y) || IsBackdrop(At(image, 0, y))) << "left edge, row " << y;
        ASSERT_TRUE(inBox(c.width - 1, y) || IsBackdrop(At(image, c.width - 1, y))) << "right edge, row " << y;
      }
      for (int x = 0; x < c.width; ++x)
        ASSERT_TRUE(inBox(x, c.height - 1) || IsBackdrop(At(image, x, c.height - 1))) << "bottom row, column " << x;
    }
  }
}

// A picture made by the program before windows took every shape: seed 7, the taps
// and drags of tests/data/shapes-golden.script, 260 frames, 320 x 480.
TEST(ShapesTest, ATwoThreeWindowDrawsWhatItAlwaysDrew) {
  for (const char* size : {"--scale 1", "--size 320x480"}) {
    SCOPED_TRACE(size);
    const std::string shot = UniqueOutputPath("golden.png");
    const ProgramRun run = Vespera(std::string("--headless --seed 7 --frames 260 --script " VESPERA_TEST_DATA
                                               "/shapes-golden.script ") +
                                   size + " --screenshot " + shot);
    ASSERT_EQ(run.status, 0) << run.err;
    const Platform::Image golden = Screenshot(VESPERA_TEST_DATA "/shapes-golden.png");
    const Platform::Image image = Screenshot(shot);
    ASSERT_EQ(image.width, golden.width);
    ASSERT_EQ(image.height, golden.height);
    EXPECT_TRUE(image.pixels == golden.pixels);
  }
}

TEST(ShapesTest, ATapBesideTheBoxLaunchesFartherOutOnTheSameLine) {
  // A 3:2 window: the box is 320 x 480 points at x = 320 pixels; the script speaks
  // in points, so x = -100 lies 100 points left of the box.
  const std::vector<std::string> trace = TraceOf("10 tap -100 240\n", 12, 1, "--size 960x480");
  ASSERT_EQ(trace.size(), 13u);
  EXPECT_EQ(Number(trace[11], "launch_x"), -100);
  const std::vector<std::string> fireworks = Fireworks(trace[11]);
  ASSERT_EQ(fireworks.size(), 1u);
  // (160 - x) / -3.2 at field of view 70, yaw 0; the rocket drifts by at most 0.04 a step.
  EXPECT_NEAR(Origin(fireworks[0])[0], -81.25, 0.1);
}

// --- Screensaver mode --------------------------------------------------------------

TEST(ScreensaverTest, NoOverlayNoSoundAndTheFirstRocketWithinTwoSeconds) {
  struct Case {
    const char* args;
    bool soundOn;
    float launchLevel;  // the launch sound's level times the master volume
  };
  const Case cases[] = {
      {"--screensaver", false, 0},
      {"--screensaver --sound", true, 0.2f},
      {"--screensaver --sound --volume 0.5", true, 0.1f},
      {"--volume 0.25", true, 0.05f},  // the volume alone, in the ordinary show (launched by a tap)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const bool screensaver = std::string(c.args).find("--screensaver") != std::string::npos;
    const std::vector<std::string> trace = TraceOf(screensaver ? "" : "5 tap 160 240\n", 130, 3, c.args);
    ASSERT_EQ(trace.size(), 131u);
    int first = -1;
    for (int frame = 0; frame <= 130 && first < 0; ++frame)
      if (!Fireworks(trace[frame]).empty()) first = frame;
    ASSERT_GE(first, 0);
    EXPECT_LT(first, 120);
    EXPECT_EQ(Flag(trace[0], "displayInitialHelp"), !screensaver);
    EXPECT_EQ(Flag(trace[first], "soundOn"), c.soundOn);
    const std::vector<std::vector<double>> sounds = Sounds(trace[first]);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_FLOAT_EQ(sounds[0][1], c.launchLevel);
  }
}

TEST(ScreensaverTest, ItsPictureHasNoHelpBarOrButtons) {
  const std::string resources = WhiteOverlayResources(), shot = UniqueOutputPath("screensaver.png");
  ASSERT_EQ(Vespera("--headless --screensaver --frames 2 --resources " + resources + " --screenshot " + shot).status, 0);
  const Platform::Image image = Screenshot(shot);
  int white = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4) white += IsWhite(&image.pixels[i]);
  EXPECT_EQ(white, 0);
  EXPECT_TRUE(IsBackdrop(At(image, 160, 460)));  // where the bar would be
}

TEST(ScreensaverTest, LaunchRateSetsTheAverageNumberOfAutomaticLaunches) {
  struct Case {
    double perMinute;
    long frames;
  };
  // Launches are counted by their launch sounds (slots 1 to 3), over 40 s of show
  // time from the first; the waits spread from 0.28 to 1.72 times their mean.
  const Case cases[] = {{30, 2460}, {120, 2460}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perMinute);
    const std::vector<std::string> trace =
        TraceOf("", c.frames, 5, "--screensaver --launch-rate " + std::to_string(c.perMinute));
    ASSERT_EQ(trace.size(), static_cast<size_t>(c.frames + 1));
    int launches = 0;
    for (long frame = 60; frame <= c.frames; ++frame)
      for (const std::vector<double>& sound : Sounds(trace[frame])) launches += sound[0] >= 1 && sound[0] <= 3;
    const double expected = c.perMinute * 40 / 60;
    EXPECT_NEAR(launches, expected, 0.25 * expected + 2);
  }
}

// A rate of 0 is a show that only answers taps: nothing rises by itself, a tap still
// launches.
TEST(ScreensaverTest, LaunchRateZeroLaunchesOnlyWhereTapped) {
  for (const char* mode : {"--screensaver --launch-rate 0", "--launch-rate 0"}) {
    SCOPED_TRACE(mode);
    const std::vector<std::string> trace = TraceOf("600 tap 160 200\n", 1200, 5, mode);
    ASSERT_EQ(trace.size(), 1201u);
    for (long frame = 0; frame < 600; ++frame) ASSERT_EQ(Number(trace[frame], "currentCount"), 0) << frame;
    EXPECT_EQ(Number(trace[610], "currentCount"), 1);
  }
}

// Runs a headless screensaver until its trace shows frames, sends `signal` and
// answers its exit status, or -1 when it has not ended within five seconds.
int StatusAfterSignal(int signal) {
  const std::string trace = UniqueOutputPath("signalled.trace");
  std::remove(trace.c_str());
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string command = kSanitizerEnvironment + "ALSOFT_DRIVERS=null exec " VESPERA_BINARY
                                " --headless --screensaver --trace " + trace + " >/dev/null 2>&1";
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  struct stat st = {};
  for (int i = 0; i < 200 && (stat(trace.c_str(), &st) != 0 || st.st_size < 1000); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  kill(pid, signal);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(ScreensaverTest, TermIntAndHupEndItWithStatusZero) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EQ(StatusAfterSignal(signal), 0);
  }
}

}  // namespace
