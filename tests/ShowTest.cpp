// The show end to end through scripts and traces (the real program, headless,
// fixed step): automatic launches, tap launches, the slots, the camera, tilt.
#include "Classes/EAGLView.h"
#include "ProgramRunner.h"
#include "WaveRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kStart = 800000000.0;

// Every frame's count equals its occupied slots.
void ExpectCountMatchesSlots(const std::vector<std::string>& trace) {
  for (const std::string& line : trace)
    ASSERT_EQ(Number(line, "currentCount"), static_cast<double>(Fireworks(line).size())) << line.substr(0, 40);
}

TEST(LaunchPointTest, ScreenPointToLaunchValues) {
  struct Case {
    float screenX, screenY, fieldOfView, yaw;
    float x, y, z;
  };
  const Case cases[] = {
      {160, 240, 70, 0, 0, 0, 0},                       // the centre
      {320, 240, 70, 90, 0, 0, 50},                     // right edge, camera turned 90 degrees
      {0, 240, 70, 0, -50, 0, 0},                       // left edge
      {320, 240, 35, 0, 25, 0, 0},                      // a narrower view halves the spread
      {160, 0, 70, 0, 0, 57600 * 0.000004f, 0},         // top edge: fastest rise
      {160, 480, 70, 0, 0, (57600 - 230400) * 0.000004f, 0},  // bottom edge: slowest
      // Beside the screen (a wide window): farther out on the same line.
      {-160, 240, 70, 0, -100, 0, 0},
      {800, 240, 70, 90, 0, 0, 200},
      // Above and below it (a tall window): as fast as the top edge, as slow as the bottom.
      {160, -300, 70, 0, 0, 57600 * 0.000004f, 0},
      {160, 1000, 70, 0, 0, (57600 - 230400) * 0.000004f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenX << "," << c.screenY << " yaw " << c.yaw);
    float x, y, z;
    LaunchPoint(c.screenX, c.screenY, c.fieldOfView, c.yaw, &x, &y, &z);
    EXPECT_NEAR(x, c.x, 1e-4);
    EXPECT_NEAR(y, c.y, 1e-6);
    EXPECT_NEAR(z, c.z, 1e-4);
  }
}

TEST(ShowTest, FirstAutomaticLaunchComesAfterFourteenSecondsAndByFifteen) {
  const std::vector<std::string> trace = TraceOf("", 905);
  ASSERT_EQ(trace.size(), 906u);
  for (int frame = 0; frame <= 840; ++frame) ASSERT_EQ(Number(trace[frame], "currentCount"), 0) << frame;
  int first = -1;
  for (int frame = 841; frame <= 905 && first < 0; ++frame)
    if (Number(trace[frame], "currentCount") == 1) first = frame;
  ASSERT_GT(first, 0);
  EXPECT_LE(Number(trace[first], "newTime") - kStart, 15.0 + 1.0 / 60 + 1e-6);
  EXPECT_FALSE(Flag(trace[first], "displayInitialHelp"));  // the first launch removes the help
  // The next automatic launch is 0.9 to 5.5 s away, in whole seconds of the clock.
  const double next = Number(trace[first], "nextInterval");
  EXPECT_EQ(next, std::floor(next));
  EXPECT_GE(next, std::floor(Number(trace[first], "newTime") + 0.9));
  EXPECT_LE(next, Number(trace[first], "newTime") + 5.5);
}

TEST(ShowTest, TapAtTheCentreLaunchesFromTheSceneCentre) {
  const std::vector<std::string> trace = TraceOf("5 tap 160 240\n", 8);
  EXPECT_EQ(Fireworks(trace[5]).size(), 0u);
  ASSERT_EQ(Fireworks(trace[6]).size(), 1u);  // the release comes before frame 6
  const std::vector<double> origin = Origin(Fireworks(trace[6])[0]);
  EXPECT_NEAR(origin[0], 0, 0.1);  // the rocket's head, one frame after leaving (0, -100, 0)
  EXPECT_NEAR(origin[2], 0, 0.1);
  EXPECT_NEAR(origin[1], -100, 2);
  EXPECT_FALSE(Flag(trace[6], "userLaunch"));
  // A requested launch moves the next automatic one 6 to 10 seconds on.
  const double wait = Number(trace[6], "nextInterval") - Number(trace[6], "newTime");
  EXPECT_GE(wait, 5.0);
  EXPECT_LE(wait, 10.0);
}

TEST(ShowTest, TapNearTheTopRisesFaster) {
  const std::vector<std::string> middle = TraceOf("5 tap 160 240\n", 60);
  const std::vector<std::string> top = TraceOf("5 tap 160 1\n", 60);
  EXPECT_GT(Origin(Fireworks(top[60])[0])[1], Origin(Fireworks(middle[60])[0])[1] + 5);
}

TEST(ShowTest, ReleaseWithinThirtyPointsIsATap) {
  struct Case {
    float dx, dy;
    bool launches;
  };
  const Case cases[] = {{29.9f, 0, true}, {-29.9f, 29.9f, true}, {30, 0, false}, {0, -30, false}, {10, 45, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    const std::string script = "5 down 100 100\n6 up " + std::to_string(100 + c.dx) + " " +
                               std::to_string(100 + c.dy) + "\n";
    const std::vector<std::string> trace = TraceOf(script, 7);
    EXPECT_EQ(Fireworks(trace[6]).size(), c.launches ? 1u : 0u);
    EXPECT_EQ(Number(trace[6], "currentTouches"), 0);
  }
}

TEST(ShowTest, FifteenSlotsRoundRobinAndAWaitingRequestIsServedWhenOneRetires) {
  // Sixteen taps, one every two frames.
  std::string script;
  for (int i = 0; i < 16; ++i) script += std::to_string(2 + 2 * i) + " tap 160 240\n";
  const std::vector<std::string> trace = TraceOf(script, 420);
  ExpectCountMatchesSlots(trace);

  // The fifteenth launch fills the last slot and brings nextFirework round to 0.
  const std::string& full = trace[31];
  EXPECT_EQ(Number(full, "currentCount"), 15);
  EXPECT_EQ(Number(full, "nextFirework"), 0);
  for (int slot = 0; slot < 15; ++slot) EXPECT_EQ(FireworkNumber(Fireworks(full)[slot], "slot"), slot);

  // The sixteenth request waits while all fifteen fly...
  EXPECT_TRUE(Flag(trace[33], "userLaunch"));
  int served = -1;
  for (int frame = 33; frame < 420 && served < 0; ++frame)
    if (!Flag(trace[frame], "userLaunch")) served = frame;
  ASSERT_GT(served, 33);
  // ...and is served in the frame after the first retirement, into slot nextFirework = 0.
  EXPECT_LT(Number(trace[served - 1], "currentCount"), 15);
  EXPECT_EQ(Number(trace[served], "nextFirework"), 1);
  bool slotZeroIsNew = false;
  for (const std::string& f : Fireworks(trace[served]))
    if (FireworkNumber(f, "slot") == 0) slotZeroIsNew = FireworkNumber(f, "time") < 0.02;
  EXPECT_TRUE(slotZeroIsNew);
}

TEST(ShowTest, LaunchIntoAnOccupiedSlotCutsItsFireworkShort) {
  // Fifteen taps fill the slots; the first retirement lets another tap launch into
  // slot nextFirework, which still holds a firework unless that one retired first.
  std::string script;
  for (int i = 0; i < 15; ++i) script += std::to_string(2 + 2 * i) + " tap 160 240\n";
  for (int i = 0; i < 40; ++i) script += std::to_string(330 + 6 * i) + " tap 160 240\n";
  const std::vector<std::string> trace = TraceOf(script, 600);
  ExpectCountMatchesSlots(trace);
  int cut = 0;
  for (size_t frame = 1; frame < trace.size(); ++frame) {
    const auto before = Fireworks(trace[frame - 1]), after = Fireworks(trace[frame]);
    // A slot that held a firework in the previous frame holds a new one.
    for (const std::string& b : before)
      for (const std::string& a : after)
        if (FireworkNumber(a, "slot") == FireworkNumber(b, "slot") && FireworkNumber(a, "time") < 0.02) ++cut;
  }
  EXPECT_GT(cut, 0);
}

TEST(ShowTest, DragSpinsTheCameraWithDecayingMomentumAndLaunchesNothing) {
  const std::vector<std::string> trace = TraceOf("5 down 200 200\n6 move 140 200\n7 up 140 200\n", 60);
  // The move sets 60 / 30 points; frames apply and decay it by 0.975 each.
  auto speed = [&](int frame) { return static_cast<float>(Number(trace[frame], "camera_rotation_speed")); };
  EXPECT_EQ(speed(6), static_cast<float>(2.0f * 0.975));
  for (int frame = 7; frame <= 60; ++frame) EXPECT_EQ(speed(frame), static_cast<float>(speed(frame - 1) * 0.975)) << frame;
  EXPECT_GT(Number(trace[60], "camera_rotation"), 40);
  for (const std::string& line : trace) EXPECT_EQ(Fireworks(line).size(), 0u);
  // A vertical drag moves the pitch offset: dragging up lowers it, down raises it.
  const std::vector<std::string> up = TraceOf("5 down 160 300\n6 move 160 210\n7 up 160 210\n", 30);
  EXPECT_LT(Number(up[30], "cameraOffY"), -10);
  const std::vector<std::string> down = TraceOf("5 down 160 210\n6 move 160 300\n7 up 160 300\n", 30);
  EXPECT_GT(Number(down[30], "cameraOffY"), 10);
  EXPECT_GT(Number(down[30], "cameraRotY"), 10);
}

TEST(ShowTest, TwoFingersChangeOnlyTheFieldOfViewWithinItsRange) {
  std::string spread = "5 down 160 200 0\n5 down 160 220 1\n";
  std::string pinch;
  for (int i = 0; i < 40; ++i) {
    spread += std::to_string(6 + i) + " move 160 200 0\n" + std::to_string(6 + i) + " move 160 " +
              std::to_string(220 + 5 * i) + " 1\n";
    pinch += std::to_string(50 + i) + " move 160 200 0\n" + std::to_string(50 + i) + " move 160 " +
             std::to_string(420 - 5 * i) + " 1\n";
  }
  const std::vector<std::string> trace = TraceOf(spread + pinch + "95 up 160 200 0\n95 up 160 220 1\n", 96);
  EXPECT_FLOAT_EQ(Number(trace[6], "fieldOfView"), 70 - 70 / 40.0f);
  EXPECT_EQ(Number(trace[45], "fieldOfView"), 40);  // narrowed to the limit
  EXPECT_EQ(Number(trace[89], "fieldOfView"), 90);  // widened to the limit
  for (const std::string& line : trace) {
    EXPECT_EQ(Number(line, "camera_rotation"), 0);
    EXPECT_EQ(Number(line, "cameraOffY"), 0);
  }
  EXPECT_EQ(Number(trace[96], "currentTouches"), 0);
}

TEST(ShowTest, TiltRollsThePictureAndItsPitchSettlesAtZero) {
  const std::vector<std::string> trace = TraceOf("1 tilt 0.5 -0.7 0.4\n", 600);
  EXPECT_TRUE(Flag(trace[1], "accelerometerOK"));
  EXPECT_NEAR(Number(trace[600], "cameraRotX"), 45, 0.1);  // 90 times the x reading
  EXPECT_NEAR(Number(trace[600], "cameraRotY"), 0, 0.1);   // the first z reading is the zero
  // Still held at the new tilt, the roll has settled too.
  EXPECT_NEAR(Number(trace[599], "cameraRotX"), Number(trace[600], "cameraRotX"), 0.01);
}

TEST(ShowTest, SameSeedAndScriptGiveIdenticalTracesAndPictures) {
  const std::string script = "3 tap 100 100\n20 down 160 240\n30 move 100 200\n31 up 100 200\n40 key plus\n";
  const std::string dir = VESPERA_TEST_OUTPUT;
  WriteFile(dir + "/same.txt", script);
  for (const char* name : {"a", "b"}) {
    const ProgramRun run = Vespera("--headless --seed 9 --frames 400 --script " + dir + "/same.txt --trace " + dir +
                                   "/same-" + name + ".json --screenshot " + dir + "/same-" + name + ".png");
    ASSERT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(ReadFile(dir + "/same-a.json"), ReadFile(dir + "/same-b.json"));
  EXPECT_EQ(ReadFile(dir + "/same-a.png"), ReadFile(dir + "/same-b.png"));
}

TEST(ShowTest, MalformedScriptLinesNameTheirLineAndStopBeforeTheFirstFrame) {
  const char* bad[] = {"5 jump 1 2", "x tap 1 2", "5 tap 1", "5 tap 1 two", "5 key z", "5 down 1 2 -1",
                       "5 resize 0 10", "5 tilt 1 2", "5 resign now", "-1 tap 1 2"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    const std::string path = std::string(VESPERA_TEST_OUTPUT) + "/bad-script.txt";
    WriteFile(path, "# fine\n\n1 tap 10 10\n" + std::string(line) + "\n");
    const ProgramRun run = Vespera("--headless --frames 5 --trace - --script " + path);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("line 4"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());  // not even frame 0
  }
}

TEST(ShowTest, ResignSlowsTheTimerAndActivateRestoresIt) {
  const std::vector<std::string> trace = TraceOf("10 resign\n20 activate\n", 25);
  EXPECT_NEAR(Number(trace[9], "dTime"), 1.0 / 60, 1e-6);
  EXPECT_NEAR(Number(trace[10], "dTime"), 0.2, 1e-6);
  EXPECT_NEAR(Number(trace[20], "dTime"), 1.0 / 60, 1e-6);
}

}  // namespace

namespace {

TEST(ShowSoundsTest, LaunchesTakeSlotsOneToThreeAndBurstsFourToNineInTurn) {
  // Seven taps, a second apart: seven launches and, three seconds later, seven bursts.
  std::string script;
  for (int i = 0; i < 7; ++i) script += std::to_string(10 + 60 * i) + " tap 160 240\n";
  const std::vector<std::string> trace = TraceOf(script, 700);
  std::vector<int> launches, bursts;
  for (const std::string& line : trace)
    for (const std::vector<double>& sound : Sounds(line)) {
      const int slot = static_cast<int>(sound[0]);
      if (slot >= 1 && slot <= 3) {
        launches.push_back(slot);
        EXPECT_FLOAT_EQ(sound[1], 0.2f);  // launch level, sound on
      } else if (slot >= 4 && slot <= 9) {
        bursts.push_back(slot);
        EXPECT_FLOAT_EQ(sound[1], 1.0f);
      } else {
        ADD_FAILURE() << "unexpected sound slot " << slot;
      }
      EXPECT_GE(sound[2], 0.3 - 1e-6);  // pitch
      EXPECT_LE(sound[2], 0.5 + 1e-6);
    }
  EXPECT_EQ(launches, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(bursts, (std::vector<int>{4, 5, 6, 7, 8, 9, 4}));

  // Each launch sound comes in the frame of its launch, each burst sound in the frame
  // its firework bursts, and nothing after.
  for (size_t frame = 1; frame < trace.size(); ++frame) {
    int newFireworks = 0, newBursts = 0;
    for (const std::string& f : Fireworks(trace[frame])) {
      const double time = FireworkNumber(f, "time");
      if (time < 0.02) ++newFireworks;
      if (time > FireworkNumber(f, "burstTime") && time - 1.0 / 60 <= FireworkNumber(f, "burstTime")) ++newBursts;
    }
    int launchSounds = 0, burstSounds = 0;
    for (const std::vector<double>& sound : Sounds(trace[frame])) (sound[0] <= 3 ? launchSounds : burstSounds)++;
    EXPECT_EQ(launchSounds, newFireworks) << "frame " << frame;
    EXPECT_EQ(burstSounds, newBursts) << "frame " << frame;
  }
}

// The master volume a recorded window started with (its script's settings line) plays
// in the replay, unless the replay's own --volume chooses; every level is scaled by it.
TEST(ShowSoundsTest, TheRememberedVolumeScalesEveryLevelUnlessTheCommandLineChooses) {
  struct Case {
    const char* settings;  // the script's "# settings:" line, or null for none
    const char* args;
    double volume;         // what the levels are scaled by
  };
  const Case cases[] = {
      {nullptr, "", 1},
      {"volume=0.5", "", 0.5},
      {"sound=on volume=0.5", "--volume 0.25", 0.25},
      {nullptr, "--volume 0.25", 0.25},
      {"volume=0", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings ? c.settings : "no settings line") + " / " + c.args);
    const std::string header = c.settings ? "# settings: " + std::string(c.settings) + "\n" : "";
    int launches = 0, bursts = 0;
    for (const std::string& line : TraceOf(header + "10 tap 160 240\n", 250, 3, c.args))
      for (const std::vector<double>& sound : Sounds(line)) {
        const bool launch = sound[0] <= 3;
        EXPECT_NEAR(sound[1], (launch ? 0.2 : 1.0) * c.volume, 1e-6) << "slot " << sound[0];
        ++(launch ? launches : bursts);
      }
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(bursts, 1);
  }
}

TEST(ShowSoundsTest, WithSoundOffFireworksStartSilent) {
  const std::vector<std::string> trace = TraceOf("5 key s\n10 tap 160 240\n", 250);
  int heard = 0;
  for (size_t frame = 6; frame < trace.size(); ++frame)
    for (const std::vector<double>& sound : Sounds(trace[frame])) {
      EXPECT_EQ(sound[1], 0) << "slot " << sound[0];
      ++heard;
    }
  EXPECT_EQ(heard, 2);  // one launch, one burst, both at level 0
}

TEST(ShowSoundsTest, WithoutASoundDeviceTheShowRunsSilently) {
  // A driver list that names no real device: the engine finds no output at all.
  const ProgramRun run = Vespera("--headless --sound --frames 400 --trace - --script /dev/null",
                                 "ALSOFT_DRIVERS=nothing-here");
  EXPECT_EQ(run.status, 0);
  int lines = 0;
  size_t start = 0;
  for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
    EXPECT_TRUE(Sounds(run.out.substr(start, end - start)).empty());
  EXPECT_EQ(lines, 401);
}

// Nobody listens to a headless run: it plays through the sound device (here the
// wave-file driver) only when --sound asks, and its trace is the same either way.
// Nothing clips on the device. Its limiter's ceiling is full scale, so a peak it
// holds may touch it for a sample or two (more often on a busy machine, when late
// mixes start several bangs on one sample); a clipped wave sits flat there for
// many (over a hundred without the limiter and the headroom).
TEST(ShowSoundsTest, AHeadlessRunPlaysThroughTheSoundDeviceOnlyWithSound) {
  struct Case {
    const char* args;
    bool heard;
  };
  const Case cases[] = {{"", false}, {" --sound", true}};
  std::vector<std::string> traces;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string wav = UniqueOutputPath("heard.wav"), config = UniqueOutputPath("heard.conf");
    const std::string trace = UniqueOutputPath("heard.trace");
    WriteWaveDriverConfig(config, wav);
    const ProgramRun run = Vespera("--headless --seed 5 --frames 300 --script " VESPERA_SOURCE_DIR
                                   "/bench/busy-show.script --trace " + trace + c.args,
                                   "ALSOFT_DRIVERS=wave ALSOFT_CONF=" + config);
    ASSERT_EQ(run.status, 0) << run.err;
    const Recording heard = ReadWave(wav);
    const double everything = 1e6;
    if (c.heard) {
      EXPECT_GT(heard.Rms(0, everything), 0.02);
      size_t flatTop = 0;
      for (int channel = 0; channel < heard.channels; ++channel)
        for (size_t i = channel, run = 0; i < heard.interleaved.size(); i += heard.channels) {
          run = std::fabs(heard.interleaved[i]) >= 32767.0f / 32768.0f ? run + 1 : 0;
          flatTop = std::max(flatTop, run);
        }
      EXPECT_LE(flatTop, 4u) << "samples on end at full scale";
    } else {
      EXPECT_EQ(heard.Peak(0, everything), 0.0f) << "played at RMS " << heard.Rms(0, everything);
    }
    traces.push_back(ReadFile(trace));
    for (const std::string& file : {wav, config, trace}) std::remove(file.c_str());
  }
  EXPECT_NE(traces[0].find("\"sounds\":[{"), std::string::npos) << "the show started no sound";
  EXPECT_TRUE(traces[0] == traces[1]) << "the traces differ";
}

}  // namespace
