// The finale through the real program: at the show time asked for (or at Shift+F),
// a dozen and more launches of mixed kinds fanned across the sky within about five
// seconds, nothing more on its own after it, and the run ends once the sky is empty.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kStart = 800000000.0;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One launch seen in a trace: its frame, slot and where it left the ground.
struct Launch {
  int frame;
  int slot;
  double x;
};

// Launches are the fireworks whose clock is younger than a frame.
std::vector<Launch> Launches(const std::vector<std::string>& trace) {
  std::vector<Launch> launches;
  for (size_t frame = 1; frame < trace.size(); ++frame)
    for (const std::string& f : Fireworks(trace[frame]))
      if (FireworkNumber(f, "time") < 0.02)
        launches.push_back({static_cast<int>(frame), static_cast<int>(FireworkNumber(f, "slot")), Origin(f)[0]});
  return launches;
}

// The burst kinds seen in a trace.
std::set<std::string> Kinds(const std::vector<std::string>& trace) {
  std::set<std::string> kinds;
  for (const std::string& line : trace)
    for (const std::string& f : Fireworks(line)) {
      const size_t at = f.find("\"effect\":\"");
      if (at != std::string::npos) kinds.insert(f.substr(at + 10, f.find('"', at + 10) - at - 10));
    }
  return kinds;
}

// A run that must end by itself: a time limit only guards the test against a hang.
ProgramRun SelfEndingRun(const std::string& script, const std::string& options) {
  const std::string path = UniqueOutputPath("finale.script");
  WriteFile(path, script);
  return Vespera("--headless --seed 2 --script " + path + " --trace - " + options, "timeout 600");
}

TEST(FinaleTest, AtItsShowTimeADozenLaunchesFanOutAndThenTheRunEndsByItself) {
  const ProgramRun run = SelfEndingRun("", "--finale-at 20 --frames 5000");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> trace = Lines(run.out);
  ASSERT_GT(trace.size(), 1200u);
  ASSERT_LT(trace.size(), 5001u);  // it ended before --frames

  std::vector<Launch> before, finale;
  for (const Launch& l : Launches(trace)) (l.frame < 1200 ? before : finale).push_back(l);
  EXPECT_FALSE(before.empty());  // the ordinary show ran until then
  ASSERT_GE(finale.size(), 12u);
  // It begins at show time 20 s and its launches all fall within five seconds.
  EXPECT_NEAR(Number(trace[finale.front().frame], "newTime") - kStart, 20, 1.0 / 30);
  EXPECT_LE(finale.back().frame - finale.front().frame, 5 * 60);
  // Fanned across the sky, of mixed kinds, each into a slot of its own.
  double left = 0, right = 0;
  std::set<int> slots;
  for (const Launch& l : finale) {
    left = std::min(left, l.x);
    right = std::max(right, l.x);
    slots.insert(l.slot);
  }
  EXPECT_LT(left, -30);
  EXPECT_GT(right, 30);
  EXPECT_EQ(slots.size(), std::min<size_t>(finale.size(), 15));
  const std::vector<std::string> finaleTrace(trace.begin() + finale.front().frame, trace.end());
  EXPECT_GE(Kinds(finaleTrace).size(), 4u);

  // Nothing after it; the last frame has an empty sky, which came within a few
  // seconds of the last launch's end (a firework lives at most 6 s).
  const std::string& last = trace.back();
  EXPECT_EQ(Number(last, "currentCount"), 0);
  EXPECT_TRUE(Fireworks(last).empty());
  EXPECT_LE(static_cast<int>(trace.size()) - 1 - finale.back().frame, 6 * 60 + 2);
  EXPECT_FALSE(Fireworks(trace[trace.size() - 2]).empty());  // it ends at the first empty frame
}

TEST(FinaleTest, ARunWithoutFramesEndsByItselfWithStatusZero) {
  struct Case {
    const char* what;
    const char* script;
    const char* options;
  };
  const Case cases[] = {
      {"at show time 1 s", "", "--finale-at 1"},
      {"at show time 0", "", "--finale-at 0"},
      {"by Shift+F", "100 key F\n", ""},
      {"with the sound delay", "", "--finale-at 1 --sound-delay"},
      {"with the lit sky", "", "--finale-at 1 --lit-sky"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = SelfEndingRun(c.script, c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> trace = Lines(run.out);
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(Fireworks(trace.back()).empty());
    EXPECT_GE(Launches(trace).size(), 12u);
    // Every burst was heard before the end, late or not.
    int bursts = 0, burstSounds = 0;
    for (size_t frame = 1; frame < trace.size(); ++frame) {
      for (const std::string& f : Fireworks(trace[frame]))
        bursts += f.find("\"bursting\"") != std::string::npos && FireworkNumber(f, "time") -
                  FireworkNumber(f, "burstTime") < 1.0 / 60 + 1e-6;
      for (const std::vector<double>& s : Sounds(trace[frame])) burstSounds += s[0] >= 4 && s[0] <= 9;
    }
    EXPECT_EQ(burstSounds, bursts);
  }
}

TEST(FinaleTest, ShiftFStartsItNowAndTapsStillLaunchAfterIt) {
  // Shift+F at frame 100, long before the first automatic launch at 15 s; a tap
  // after the finale's last launch is the user's and the run waits for it.
  const ProgramRun run = SelfEndingRun("100 key F\n600 tap 160 240\n", "--frames 5000");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> trace = Lines(run.out);
  const std::vector<Launch> launches = Launches(trace);
  ASSERT_GE(launches.size(), 13u);
  EXPECT_EQ(launches.front().frame, 100);
  EXPECT_LT(launches[launches.size() - 2].frame, 600);
  EXPECT_EQ(launches.back().frame, 601);  // the tap's release comes before frame 601
  EXPECT_GE(static_cast<int>(trace.size()) - 1, 601 + 5 * 60);  // its firework lived out its life
  EXPECT_TRUE(Fireworks(trace.back()).empty());
}

TEST(FinaleTest, WithoutAFinaleTheShowGoesOnAsBefore) {
  const std::vector<std::string> trace = TraceOf("", 2400, 2);
  ASSERT_EQ(trace.size(), 2401u);
  std::vector<Launch> launches = Launches(trace);
  EXPECT_GE(launches.size(), 5u);
  // With the finale asked for past the run's end, nothing changes.
  EXPECT_EQ(TraceOf("", 2400, 2, "--finale-at 100"), trace);
}

}  // namespace
