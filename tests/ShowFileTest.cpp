// Show files: read and written back unchanged, made cues read back as made, every
// malformed line named by file, line and column; and through the program, a show
// played on time, its mistakes refused before the first frame, what was played saved.
#include "Classes/ShowFile.h"
#include "ProgramRunner.h"
#include "VideoReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(ShowFileTest, AFileReadAndWrittenBackIsTheSameText) {
  const char* texts[] = {
      "12.480 peony 5in red,gold at -40 10\n14.000 willow 6in gold\n20.5   crossette 4in green at 30 0 x5 every 0.25\n",
      "# New Year\n\n0:59.500 explosion   # the phone show's\n1:00.000 heart 6in red+gold\n\t1:02 ring 3in blue>white\n",
      "1 peony\r\n2 smiley\r\n",  // written on another system
      "3 star 4in silver",        // no newline at the end
      "",
      "# only words\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ShowFile show;
    std::string error;
    ASSERT_TRUE(ParseShow(text, "show", &show, &error)) << error;
    EXPECT_EQ(ShowText(show), text);
  }
}

TEST(ShowFileTest, CuesReadAsWritten) {
  ShowFile show;
  std::string error;
  ASSERT_TRUE(ParseShow("1:02.5 crossette 5in green,red,blue>white+gold at -30.5 12 x4 every 0.25\n2 smiley\n", "s",
                        &show, &error))
      << error;
  ASSERT_EQ(show.cues.size(), 2u);
  const ShowCue& c = show.cues[0];
  EXPECT_DOUBLE_EQ(c.time, 62.5);
  EXPECT_EQ(c.kind, "crossette");
  EXPECT_EQ(c.calibre, 5);
  EXPECT_EQ(c.colours, (std::vector<StarColour>{StarColour::green, StarColour::red, StarColour::blue}));
  EXPECT_EQ(c.change, StarColour::white);
  EXPECT_EQ(c.pistil, StarColour::gold);
  EXPECT_TRUE(c.placed);
  EXPECT_FLOAT_EQ(c.x, -30.5f);
  EXPECT_FLOAT_EQ(c.z, 12);
  EXPECT_EQ(c.count, 4);
  EXPECT_DOUBLE_EQ(c.every, 0.25);
  EXPECT_EQ(show.cues[1].kind, "smiley");
  EXPECT_TRUE(show.cues[1].classic);
  EXPECT_FALSE(show.cues[0].classic);
  EXPECT_EQ(show.cues[1].calibre, 4) << "the default calibre";
  // A salvo's shells burst one by one, all cues' bursts in time order.
  const std::vector<std::pair<double, int>> bursts = ShowBursts(show);
  ASSERT_EQ(bursts.size(), 5u);
  EXPECT_EQ(bursts[0], std::make_pair(2.0, 1));
  EXPECT_EQ(bursts[4], std::make_pair(63.25, 0));
  // A made cue's line reads back as that cue.
  ShowFile made;
  AddCue(&made, c);
  ShowFile again;
  ASSERT_TRUE(ParseShow(ShowText(made), "m", &again, &error)) << error;
  EXPECT_EQ(ShowText(made), "62.500 crossette 5in green,red,blue>white+gold at -30.5 12 x4 every 0.25\n");
  EXPECT_EQ(again.cues[0].colours, c.colours);
  EXPECT_EQ(FormatCue(again.cues[0]), FormatCue(c));
}

TEST(ShowFileTest, AMalformedLineIsNamedByFileLineAndColumn) {
  struct Case {
    const char* line;
    const char* message;  // after "show.txt:2:"
  };
  const Case cases[] = {
      {"soon peony", "1: a time in seconds or m:ss.sss, not 'soon'"},
      {"-1 peony", "1: a time in seconds or m:ss.sss, not '-1'"},
      {"1:7 peony", "1: a time in seconds or m:ss.sss, not '1:7'"},
      {"1:75.0 peony", "1: a time in seconds or m:ss.sss, not '1:75.0'"},
      {"12.5", "6: a shell kind after the time"},
      {"12.5 rocket", "6: no shell kind 'rocket'"},
      {"12.5 Peony", "6: no shell kind 'Peony'"},
      {"12.5 peony 8in", "12: a calibre from 3in to 6in, not '8in'"},
      {"12.5 peony 4.5in", "12: a calibre from 3in to 6in, not '4.5in'"},
      {"12.5 peony 4in magenta", "16: nothing more expected, not 'magenta'"},
      {"12.5 peony 4in red,cyan", "16: no palette colour 'cyan' (red orange yellow green blue purple silver gold white)"},
      {"12.5 peony red>", "12: no palette colour '' to change to"},
      {"12.5 peony red+pink", "12: no palette colour 'pink' for the pistil"},
      {"12.5 peony red,gold,blue,green", "12: at most three colours"},
      {"12.5 peony at 10", "18: at needs X and Z in metres"},
      {"12.5 peony at ten 0", "15: at needs X and Z in metres"},
      {"12.5 peony x5", "15: 'every S' after the salvo's size"},
      {"12.5 smiley 5in", "13: the phone show's smiley takes no calibre or colours"},
      {"12.5 explosion red", "16: the phone show's explosion takes no calibre or colours"},
      {"12.5 peony x0 every 1", "12: a salvo of x1 to x100 shells, not 'x0'"},
      {"12.5 peony x3 every 0", "21: seconds between the salvo's shells, more than 0 and at most 60"},
      {"12.5 peony x3 every 0.2 at 1 2", "25: nothing more expected, not 'at'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ShowFile show;
    show.name = "untouched";
    std::string error;
    EXPECT_FALSE(ParseShow(std::string("1 peony\n") + c.line + "\n3 ring\n", "show.txt", &show, &error));
    EXPECT_EQ(error, std::string("show.txt:2:") + c.message);
    EXPECT_EQ(show.name, "untouched") << "a failed read leaves the show as it was";
  }
}

// The bursts a trace shows: (frame, show seconds of its first drawn frame, effect).
struct SeenBurst {
  int frame;
  double time;
  std::string effect;
};
std::vector<SeenBurst> Bursts(const std::vector<std::string>& trace) {
  std::vector<SeenBurst> bursts;
  std::set<std::pair<int, double>> seen;  // slot and launch time
  for (size_t frame = 0; frame + 1 < trace.size(); ++frame)
    for (const std::string& f : Fireworks(trace[frame])) {
      if (f.find("\"stage\":\"bursting\"") == std::string::npos) continue;
      const int slot = static_cast<int>(FireworkNumber(f, "slot"));
      const double launched = Number(trace[frame], "newTime") - FireworkNumber(f, "time");
      if (!seen.insert({slot, std::round(launched * 10)}).second) continue;
      const size_t at = f.find("\"effect\":\"") + 10;
      bursts.push_back({static_cast<int>(frame), Number(trace[frame + 1], "newTime") - 800000000.0,
                        f.substr(at, f.find('"', at) - at)});
    }
  return bursts;
}

TEST(ShowFileProgramTest, AShowBurstsOnItsCuesAndNothingElseLaunches) {
  const std::string path = UniqueOutputPath("cues.show");
  WriteFile(path, "2 explosion\n3.333 ring   # the phone show's\n4.5 peony 3in red at -20 0\n6 crossette 4in green x3 every 0.5\n"
                  "7.1 willow 6in gold at 40 30\n");
  const std::vector<std::string> trace = TraceOf("", 700, 3, "--show " + path);
  const std::vector<SeenBurst> bursts = Bursts(trace);
  const double cues[] = {2, 3.333, 4.5, 6, 6.5, 7, 7.1};
  const char* effects[] = {"Explosion", "Ring", "peony", "crossette", "crossette", "crossette", "willow"};
  ASSERT_EQ(bursts.size(), std::size(cues)) << "the automatic launcher is off";
  for (size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(std::fabs(bursts[i].time - cues[i]), 1.0 / 60 + 1e-6) << "first drawn within a frame of its cue";
    EXPECT_EQ(bursts[i].effect, effects[i]);
  }
}

// In a video, a burst's bang is heard on the frame that first shows the burst: the
// first loud frame's worth of sound after the launch is that frame's, or the next one's.
TEST(ShowFileProgramTest, ABurstIsHeardOnTheFrameThatFirstShowsIt) {
  const std::string show = UniqueOutputPath("bang.show"), video = UniqueOutputPath("bang.mkv");
  const double cues[] = {4.0, 7.5};
  WriteFile(show, "4 peony 4in white\n7.5 chrysanthemum 3in gold at 20 0\n");
  const ProgramRun run = Vespera("--headless --seed 3 --size 240x360 --frames 540 --video " + video + " --show " + show,
                                 "timeout 600");
  ASSERT_EQ(run.status, 0) << run.err;
  const DecodedVideo decoded = DecodeVideo(video, true);
  ASSERT_EQ(decoded.error, "");
  const DecodedStream* sound = decoded.stream("audio");
  ASSERT_NE(sound, nullptr);
  const long frameSamples = sound->sampleRate / 60, pixels = 240 * 360;
  auto bright = [&](size_t frame) {
    long count = 0;
    for (long i = 0; i < pixels; ++i) count += decoded.pictures[frame][static_cast<size_t>(i)] > 120;
    return count;
  };
  auto loudness = [&](size_t frame) {
    double peak = 0;
    for (long i = 0; i < frameSamples * 2; ++i)
      peak = std::max(peak, std::fabs(static_cast<double>(decoded.samples[frame * frameSamples * 2 + i])));
    return peak;
  };
  for (double cue : cues) {
    SCOPED_TRACE(cue);
    // Look from half a second before the cue: the launch's sound is long over.
    const size_t from = static_cast<size_t>((cue - 0.5) * 60);
    size_t seen = 0, heard = 0;
    for (size_t f = from; f < from + 60 && seen == 0; ++f)
      if (bright(f) > bright(f - 1) + 20) seen = f;
    const double quiet = loudness(from);
    for (size_t f = from; f < from + 60 && heard == 0; ++f)
      if (loudness(f) > 4 * quiet + 0.05) heard = f;
    ASSERT_GT(seen, 0u);
    ASSERT_GT(heard, 0u);
    RecordProperty("heard_minus_seen_frames", static_cast<int>(heard) - static_cast<int>(seen));
    EXPECT_LE(std::labs(static_cast<long>(heard) - static_cast<long>(seen)), 1);
  }
}

TEST(ShowFileProgramTest, AShowLaidOutToAFinaleTimeEndsOnItAndTheRunEndsByItself) {
  // The last burst (the salvo's third, at 7 s) lands on show time 20 s: every cue moves
  // by 13 s; the run ends once the sky is empty after it.
  const std::string path = UniqueOutputPath("countdown.show");
  WriteFile(path, "1 peony 3in red\n6 chrysanthemum 4in gold x3 every 0.5\n");
  const ProgramRun run = Vespera("--headless --seed 2 --trace - --frames 5000 --show " + path + " --finale-at 20",
                                 "timeout 600");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> trace = LinesOf(run.out);
  ASSERT_LT(trace.size(), 5001u) << "it ended by itself";
  const std::vector<SeenBurst> bursts = Bursts(trace);
  ASSERT_EQ(bursts.size(), 4u);
  const double moved[] = {14, 19, 19.5, 20};
  for (size_t i = 0; i < bursts.size(); ++i) EXPECT_LE(std::fabs(bursts[i].time - moved[i]), 1.0 / 60 + 1e-6) << i;
  EXPECT_LT(trace.size() / 60.0, 20 + 8) << "ends once its last stars are out";
  // A finale time too soon for the whole show leaves out what would burst before the
  // start (the peony, moved to -4 s); the salvo, moved to 1, 1.5 and 2 s, rises faster.
  const std::vector<SeenBurst> late = Bursts(TraceOf("", 900, 2, "--show " + path + " --finale-at 2"));
  ASSERT_EQ(late.size(), 3u);
  EXPECT_LE(std::fabs(late[0].time - 1), 1.0 / 60 + 1e-6);
  EXPECT_EQ(late[0].effect, "chrysanthemum");
}

// A countdown in a window: --finale-at a clock time a few seconds off puts the last
// burst on that second of the wall clock, whatever the window took to start.
TEST(ShowFileWindowTest, AFinaleAtAClockTimeLandsOnThatSecond) {
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "needs xvfb-run";
  const std::string show = UniqueOutputPath("clock.show"), trace = UniqueOutputPath("clock.trace");
  WriteFile(show, "1 peony 3in red\n");
  const time_t target = std::time(nullptr) + 6;
  struct tm local;
  localtime_r(&target, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  const ProgramRun run = Command(kSanitizerEnvironment + "ALSOFT_DRIVERS=null timeout 120 xvfb-run -a -s '-screen 0 400x600x24' " +
                                 VESPERA_BINARY + std::string(" --size 160x240 --trace ") + trace + " --show " + show +
                                 " --finale-at " + clock);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<SeenBurst> bursts = Bursts(LinesOf(ReadFile(trace)));
  ASSERT_EQ(bursts.size(), 1u);
  // The trace's clock in a window is the wall clock, from 2001.
  const double landed = bursts[0].time + 800000000.0 - (static_cast<double>(target) - 978307200.0);
  RecordProperty("landed_after_ms", static_cast<int>(std::lround(landed * 1000)));
  EXPECT_LE(std::fabs(landed), 3.0 / 60) << "the burst is " << landed << " s off the clock time";
}

TEST(ShowFileProgramTest, AShowsMistakesAreRefusedBeforeTheFirstFrame) {
  const std::string bad = UniqueOutputPath("bad.show");
  WriteFile(bad, "1 peony\n2 peony 9in\n");
  const struct {
    std::string args, message;
  } cases[] = {
      {"--show " + bad, "vespera: " + bad + ":2:9: a calibre from 3in to 6in, not '9in'\n"},
      {"--show /nonexistent/x.show", "vespera: /nonexistent/x.show: no such show file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun run = Vespera("--headless --frames 5 " + c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
  }
}

TEST(ShowFileProgramTest, SaveShowWritesThePlayedShowAndEachTapAndPlaysBackTheSame) {
  const std::string show = UniqueOutputPath("played.show"), saved = UniqueOutputPath("saved.show"),
                    again = UniqueOutputPath("again.show"), script = UniqueOutputPath("taps.script");
  const std::string text = "# two shells\n2.5 peony 4in blue\n\n5 ring   # and a ring\n";
  WriteFile(show, text);
  WriteFile(script, "30 tap 80 200\n60 tap 250 150\n");
  ProgramRun run = Vespera("--headless --seed 4 --frames 500 --shells grand --show " + show + " --script " + script +
                           " --save-show " + saved);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string written = ReadFile(saved);
  ASSERT_EQ(written.rfind(text, 0), 0u) << "the played show's lines as they were:\n" << written;
  ShowFile read;
  std::string error;
  ASSERT_TRUE(ParseShow(written, "saved", &read, &error)) << error;
  ASSERT_EQ(read.cues.size(), 4u) << written;  // the show's two and the two taps'
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_NE(ShellKindNamed(read.cues[i].kind), nullptr) << "a tap fires from the grand set";
    EXPECT_TRUE(read.cues[i].placed);
    EXPECT_FALSE(read.cues[i].colours.empty());
  }
  // Played back, the saved show saves the same text.
  run = Vespera("--headless --seed 9 --frames 500 --show " + saved + " --save-show " + again);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(again), written);
}

}  // namespace
