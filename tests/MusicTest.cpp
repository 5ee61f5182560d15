// Shows planned to music: tracks made with sox whose beats, loudness and silences
// are known to the sample, read through FFmpeg, analysed by aubio and planned; what
// a plan must hold whatever the track; and the one-line refusals of what is no track.
#include "ProgramRunner.h"
#include "VideoReader.h"
#include "WaveRecording.h"
#include "Classes/EAGLView.h"
#include "Run/Music.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Harness::MusicAnalysis;
using Harness::MusicTrack;

constexpr int kRate = 44100;        // the made tracks' rate
constexpr int kClickSamples = 882;  // 20 ms of a 1.5 kHz square, fading out
constexpr double kFrame = 1.0 / 60;

bool HaveSox() { return Command("command -v sox").status == 0; }

// Runs sox with `args`; a test failure with its message when it fails.
void Sox(const std::string& args) {
  const ProgramRun run = Command("sox -D -R " + args);
  ASSERT_EQ(run.status, 0) << "sox " << args << ": " << run.err;
}

// One beat of `samples` at kRate: a click at `gain` dB, then silence, so that the
// clicks of a repeat fall exactly k * samples / kRate seconds in.
std::string ClickBeat(const std::string& name, int samples, double gain) {
  const std::string path = UniqueOutputPath(name + ".wav");
  Sox("-r 44100 -n -c 1 -b 16 " + path + " synth " + std::to_string(kClickSamples) + "s square 1500 fade 0 " +
      std::to_string(kClickSamples) + "s 800s gain " + std::to_string(gain) + " pad 0 " +
      std::to_string(samples - kClickSamples) + "s");
  return path;
}

// The same beat with a burst of noise on its click: a loud, full beat.
std::string LoudBeat(const std::string& name, int samples) {
  const std::string noise = UniqueOutputPath(name + "-noise.wav");
  Sox("-r 44100 -n -c 1 -b 16 " + noise + " synth 0.15 pinknoise fade 0 0.15 0.1 gain -3 pad 0 " +
      std::to_string(samples - kRate * 15 / 100) + "s");
  const std::string path = UniqueOutputPath(name + ".wav");
  Sox("-m -v 1 " + ClickBeat(name + "-click", samples, -1) + " -v 1 " + noise + " " + path);
  return path;
}

std::string Repeat(const std::string& beat, int times, const std::string& name) {
  const std::string path = UniqueOutputPath(name + "-x" + std::to_string(times) + ".wav");
  Sox(beat + " " + path + " repeat " + std::to_string(times - 1));
  return path;
}

std::string Silence(double seconds, const std::string& name) {
  const std::string path = UniqueOutputPath(name + ".wav");
  Sox("-r 44100 -n -c 1 -b 16 " + path + " trim 0 " + std::to_string(seconds));
  return path;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& name) {
  std::string args;
  for (const std::string& part : parts) args += part + " ";
  const std::string path = UniqueOutputPath(name);
  Sox(args + path);
  return path;
}

struct Planned {
  MusicAnalysis analysis;
  ShowFile show;
  std::vector<std::pair<double, int>> bursts;  // time, cue
};

Planned Plan(const std::string& path, unsigned seed = 1) {
  Planned planned;
  MusicTrack track;
  std::string error;
  EXPECT_TRUE(Harness::ReadTrack(path, &track, &error)) << error;
  EXPECT_TRUE(Harness::AnalyseTrack(track, &planned.analysis, &error)) << error;
  EXPECT_TRUE(Harness::PlanShowFrom(planned.analysis, seed, &planned.show, &error)) << error;
  planned.bursts = ShowBursts(planned.show);
  return planned;
}

// What every plan holds: each shell has risen by its burst, nothing bursts after
// the sound, the kinds and calibres are the catalogue's, the colours are written
// out, the places lie on the field, and the text reads back as the very cues.
void ExpectPlayable(const Planned& planned) {
  const ShowFile& show = planned.show;
  ASSERT_FALSE(show.cues.empty());
  for (const ShowCue& cue : show.cues) {
    SCOPED_TRACE(FormatCue(cue));
    EXPECT_GE(cue.time, RiseTime(cue.calibre));
    EXPECT_LE(cue.time + (cue.count - 1) * cue.every, planned.analysis.soundEnd + 0.002);
    EXPECT_NE(ShellKindNamed(cue.kind), nullptr);
    EXPECT_GE(cue.calibre, kSmallestCalibre);
    EXPECT_LE(cue.calibre, kLargestCalibre);
    EXPECT_FALSE(cue.colours.empty());
    EXPECT_TRUE(cue.placed);
    EXPECT_LE(std::fabs(cue.x), 60);
    EXPECT_GE(cue.z, 0);
    EXPECT_LE(cue.z, 40);
  }
  ShowFile read;
  std::string error;
  ASSERT_TRUE(ParseShow(ShowText(show), "plan", &read, &error)) << error;
  ASSERT_EQ(read.cues.size(), show.cues.size());
  for (size_t i = 0; i < show.cues.size(); ++i) {
    const ShowCue &made = show.cues[i], &back = read.cues[i];
    EXPECT_EQ(FormatCue(back), FormatCue(made));
    EXPECT_TRUE(back.time == made.time && back.every == made.every && back.x == made.x && back.z == made.z &&
                back.count == made.count)
        << FormatCue(made);
  }
}

// Shells whose bursts fall in [from, to), a second.
double BurstsPerSecond(const Planned& planned, double from, double to) {
  const auto in = std::count_if(planned.bursts.begin(), planned.bursts.end(),
                                [&](const auto& burst) { return burst.first >= from && burst.first < to; });
  return double(in) / (to - from);
}

double MeanCalibre(const Planned& planned, double from, double to) {
  double sum = 0;
  int n = 0;
  for (const auto& [time, cue] : planned.bursts)
    if (time >= from && time < to) sum += planned.show.cues[cue].calibre, ++n;
  return n ? sum / n : 0;
}

// The time of the finale's first cue (the plan marks it with a comment line).
double FinaleStart(const ShowFile& show) {
  const auto mark = std::find(show.lines.begin(), show.lines.end(), "# finale");
  if (mark == show.lines.end()) return -1;
  ShowFile rest;
  std::string error;
  std::string text;
  for (auto line = mark; line != show.lines.end(); ++line) text += *line + "\n";
  if (!ParseShow(text, "finale", &rest, &error) || rest.cues.empty()) return -1;
  return rest.cues.front().time;
}

// Analyses as any caller could make them: a plan that holds, or one line.
TEST(MusicPlanTest, AnalysesOfAnyShapePlanSafelyOrSayWhy) {
  MusicAnalysis steady;
  steady.name = "steady";
  steady.seconds = steady.soundEnd = 30;
  steady.tempo = 120;
  for (double t = 0; t < 30; t += 0.5) steady.beats.push_back(t), steady.beatLoudness.push_back(-10);
  const struct {
    const char* what;
    void (*change)(MusicAnalysis*);
    bool plans;
  } cases[] = {
      {"steady beats", [](MusicAnalysis*) {}, true},
      {"no tempo", [](MusicAnalysis* a) { a->tempo = 0; }, true},
      {"onsets without levels", [](MusicAnalysis* a) { a->onsets = a->beats; }, true},
      {"fewer levels than beats", [](MusicAnalysis* a) { a->beatLoudness.resize(20); }, true},
      {"no beats", [](MusicAnalysis* a) { a->beats.clear(); }, false},
      {"silent beats", [](MusicAnalysis* a) { a->beatLoudness.assign(a->beats.size(), -90); }, false},
      {"sound only before any shell has risen", [](MusicAnalysis* a) { a->soundEnd = 2.5; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Planned planned;
    planned.analysis = steady;
    c.change(&planned.analysis);
    std::string error;
    ASSERT_EQ(Harness::PlanShowFrom(planned.analysis, 3, &planned.show, &error), c.plans) << error;
    if (!c.plans) {
      EXPECT_EQ(error, "steady: no beat to fire to (the track is silent or too short)");
      continue;
    }
    planned.bursts = ShowBursts(planned.show);
    ExpectPlayable(planned);
  }
}

struct NotATrack {
  std::string path;
  std::string says;  // after "PATH: "
};

// A missing file, an empty one and one of words, each under a name of a sound file.
std::vector<NotATrack> FilesThatAreNoTrack() {
  const std::string empty = UniqueOutputPath("empty.mp3"), words = UniqueOutputPath("words.ogg");
  WriteFile(empty, "");
  WriteFile(words, "these are words, not sound\n");
  return {{UniqueOutputPath("missing.flac"), "No such file or directory"},
          {empty, "an empty file"},
          {words, "not a sound file FFmpeg can read"}};
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSox()) GTEST_SKIP() << "needs sox to make its tracks";
  }
};

// Clicks a beat apart, and what lies between and under them in the cases that test
// the grid's hold on the phase: quieter off-beats, and bars that open with a burst of
// noise over a bed of noise (where the tracker's own beats wander).
std::string ClickTrack(double bpm, int beats, const std::string& between) {
  const int samples = int(std::lround(kRate * 60 / bpm));
  const std::string click = ClickBeat("beat", samples, between == "bars" ? -12 : -6);
  if (between == "off-beats") {
    const std::string hat = UniqueOutputPath("hat.wav"), beat = UniqueOutputPath("hat-beat.wav");
    Sox("-r 44100 -n -c 1 -b 16 " + hat + " synth 1323s whitenoise fade 0 1323s 1100s gain -20 pad " +
        std::to_string(samples / 2) + "s " + std::to_string(samples - samples / 2 - 1323) + "s");
    Sox("-m -v 1 " + click + " -v 1 " + hat + " " + beat);
    return Repeat(beat, beats, "off-beats");
  }
  if (between == "bars") {
    const std::string burst = UniqueOutputPath("burst.wav"), bar = UniqueOutputPath("bar.wav");
    const std::string bed = UniqueOutputPath("bed.wav"), track = UniqueOutputPath("bars.wav");
    Sox("-r 44100 -n -c 1 -b 16 " + burst + " synth 0.15 pinknoise fade 0 0.15 0.1 gain -3 pad 0 " +
        std::to_string(4 * samples - kRate * 15 / 100) + "s");
    Sox("-m -v 1 " + burst + " -v 1 " + Repeat(click, 4, "bar-clicks") + " " + bar);
    Sox("-r 44100 -n -c 1 -b 16 " + bed + " synth " + std::to_string(beats * samples) + "s brownnoise gain -30");
    Sox("-m -v 1 " + Repeat(bar, beats / 4, "bars") + " -v 1 " + bed + " " + track);
    return track;
  }
  return Repeat(click, beats, "clicks");
}

TEST_F(MusicTest, BurstsLandOnTheClicksOfATrackAtAnyTempo) {
  struct Case {
    double bpm;
    int beats;
    const char* between;
  };
  for (const Case& c : {Case{120, 120, "silence"}, Case{97, 97, "silence"}, Case{120, 120, "off-beats"},
                        Case{120, 240, "bars"}}) {
    SCOPED_TRACE(std::to_string(c.bpm) + " beats a minute, " + c.between + " between");
    const double period = std::lround(kRate * 60 / c.bpm) / double(kRate);
    const Planned planned = Plan(ClickTrack(c.bpm, c.beats, c.between));
    ExpectPlayable(planned);
    EXPECT_NEAR(planned.analysis.tempo, c.bpm, c.bpm * 0.01);
    // Salvos may fill the off-beats the music plays; every cue starts on a beat.
    const double sounds = std::string(c.between) == "off-beats" ? period / 2 : period;
    std::vector<double> offsets;
    for (const auto& [time, cue] : planned.bursts)
      offsets.push_back(std::fabs(time - std::round(time / sounds) * sounds));
    for (const ShowCue& cue : planned.show.cues)
      EXPECT_NEAR(cue.time, std::round(cue.time / period) * period, kFrame) << FormatCue(cue);
    ASSERT_GE(offsets.size(), size_t(c.beats / 2)) << "a steady loud beat fires on most beats";
    const double within = std::count_if(offsets.begin(), offsets.end(), [](double d) { return d <= kFrame; });
    std::sort(offsets.begin(), offsets.end());
    const double median = offsets[offsets.size() / 2];
    EXPECT_GE(within / offsets.size(), 0.95) << "median offset " << median << " s";
    EXPECT_LT(median, 0.003);
    RecordProperty(std::string("share_within_a_frame_") + std::to_string(int(c.bpm)) + "_" + c.between,
                   std::to_string(within / offsets.size()));
    RecordProperty(std::string("median_offset_ms_") + std::to_string(int(c.bpm)) + "_" + c.between,
                   std::to_string(median * 1000));
  }
}

TEST_F(MusicTest, LoudPassagesFireMoreAndLargerShellsAndEndInTheFinale) {
  // 30 s of soft clicks, then 30 s of loud beats.
  const std::string quiet = Repeat(ClickBeat("soft", kRate / 2, -30), 60, "quiet");
  const std::string loud = Repeat(LoudBeat("full", kRate / 2), 60, "loud");
  const Planned planned = Plan(Joined({quiet, loud}, "quiet-loud.wav"));
  ExpectPlayable(planned);
  for (const auto& [time, cue] : planned.bursts)
    EXPECT_NEAR(time, std::round(time * 2) / 2, kFrame) << "on a click, the soft ones too";
  // Away from the first rises and from the change, where the levels mix.
  const double quietRate = BurstsPerSecond(planned, 5, 28), loudRate = BurstsPerSecond(planned, 32, 60);
  EXPECT_GT(quietRate, 0) << "a quiet passage still gets a few shells";
  EXPECT_GE(loudRate, 3 * quietRate) << quietRate << " a second, then " << loudRate;
  EXPECT_GT(MeanCalibre(planned, 32, 60), MeanCalibre(planned, 5, 28) + 1);
  for (const auto& [time, cue] : planned.bursts) {
    if (time >= 28) break;
    EXPECT_EQ(planned.show.cues[cue].count, 1) << "no salvo for a steady passage";
  }
  const double finale = FinaleStart(planned.show);
  EXPECT_GE(finale, 30);
  EXPECT_LT(finale, 60);
}

TEST_F(MusicTest, SilenceAtEitherEndGetsNothing) {
  const std::string clicks = Repeat(ClickBeat("beat", kRate / 2, -6), 40, "clicks");
  const Planned planned = Plan(Joined({Silence(8, "before"), clicks, Silence(8, "after")}, "framed.wav"));
  ExpectPlayable(planned);
  EXPECT_NEAR(planned.analysis.seconds, 36, 0.01);
  ASSERT_FALSE(planned.bursts.empty());
  EXPECT_GE(planned.bursts.front().first, 8 - kFrame);
  // The last click sounds at 27.5 s.
  EXPECT_LE(planned.bursts.back().first, 27.5 + kFrame);
  EXPECT_GE(planned.bursts.back().first, 27.5 - 1) << "the music's end is the show's";
}

TEST_F(MusicTest, StrongHitsGetLargeShellsOfTheSpecialKinds) {
  // Soft clicks with a loud beat on the first of every eight.
  const std::string soft = Repeat(ClickBeat("soft", kRate / 2, -24), 7, "soft");
  const std::string bar = Joined({LoudBeat("hit", kRate / 2), soft}, "bar.wav");
  const Planned planned = Plan(Repeat(bar, 10, "hits"));
  ExpectPlayable(planned);
  int hits = 0, large = 0;
  for (const ShowCue& cue : planned.show.cues) {
    const double bar = cue.time / 4;
    if (std::fabs(bar - std::round(bar)) > 0.01 || cue.time > 31.9) continue;  // on a hit, before the finale
    ++hits;
    const std::string kind = cue.kind;
    if (cue.calibre >= 5 && kind != "peony" && kind != "chrysanthemum") ++large;
  }
  EXPECT_GE(hits, 5);
  EXPECT_GE(large, hits - 1) << "each hit gets its large special shell";
  EXPECT_LE(MeanCalibre(planned, 4.2, 7.9), 3.5) << "between the hits: small shells";
}

TEST_F(MusicTest, ARisingPassageGetsASalvoThatClimbsWithIt) {
  // 8 s of clicks at -40 dB, 16 beats rising by 2.5 dB each, then 24 s at the top.
  std::vector<std::string> parts = {Repeat(ClickBeat("low", kRate / 2, -40), 16, "low")};
  for (int k = 0; k < 16; ++k) parts.push_back(ClickBeat("rise" + std::to_string(k), kRate / 2, -40 + 2.5 * k));
  parts.push_back(Repeat(ClickBeat("top", kRate / 2, 0), 48, "top"));
  const Planned planned = Plan(Joined(parts, "rising.wav"));
  ExpectPlayable(planned);
  const auto salvo = std::find_if(planned.show.cues.begin(), planned.show.cues.end(), [](const ShowCue& cue) {
    return cue.count >= 4 && cue.time >= 7 && cue.time < 12;
  });
  ASSERT_NE(salvo, planned.show.cues.end()) << ShowText(planned.show);
  EXPECT_LE(salvo->time + (salvo->count - 1) * salvo->every, 16.5) << "it ends where the rise does";
  EXPECT_NEAR(salvo->every, 0.5, kFrame) << "on the beats the music plays";
  // Before the finale the sky never holds more shells than the view has slots (one
  // more cuts another short), counting each for no longer than its rise and burn.
  std::vector<std::pair<double, double>> air;
  for (const ShowCue& cue : planned.show.cues)
    for (int k = 0; k < cue.count; ++k) {
      const double launch = cue.time + k * cue.every - RiseTime(cue.calibre);
      if (launch < 24) air.emplace_back(launch, launch + RiseTime(cue.calibre) + ShellKindNamed(cue.kind)->burn);
    }
  for (const auto& [launch, end] : air) {
    const long inAir = std::count_if(air.begin(), air.end(), [t = launch](const auto& a) { return a.first <= t && t < a.second; });
    EXPECT_LE(inAir, kFireworkSlots) << "at " << launch << " s\n" << ShowText(planned.show);
  }
}

TEST_F(MusicTest, ATrackWithoutABeatGetsACalmPulse) {
  const std::string drone = UniqueOutputPath("drone.wav");
  Sox("-r 44100 -n -c 1 -b 16 " + drone + " synth 30 sine 220 fade 3 30 3");
  const Planned planned = Plan(drone);
  ExpectPlayable(planned);
  EXPECT_EQ(planned.analysis.tempo, 0);
  for (size_t i = 1; i < planned.analysis.beats.size(); ++i)
    EXPECT_NEAR(planned.analysis.beats[i] - planned.analysis.beats[i - 1], 1, 0.01);
  EXPECT_EQ(planned.show.lines.front(), "# planned to " + drone + ": no beat of its own, seed 1");
}

TEST_F(MusicTest, OneSeedGivesOnePlanAndAnotherSeedAnother) {
  const std::string track = Repeat(LoudBeat("full", kRate / 2), 40, "loud");
  const std::string first = ShowText(Plan(track, 7).show);
  EXPECT_EQ(ShowText(Plan(track, 7).show), first);
  EXPECT_NE(ShowText(Plan(track, 8).show), first);
}

TEST_F(MusicTest, AnyFormatFFmpegReadsAtAnyRateIsOneTrack) {
  const std::string wave = Repeat(ClickBeat("beat", kRate / 2, -6), 20, "clicks");
  // Stereo at 48 kHz in FLAC: the same clicks, mixed down and resampled.
  const std::string flac = UniqueOutputPath("clicks.flac");
  Sox(wave + " -r 48000 -c 2 " + flac);
  const struct {
    std::string path;
    int rate;
  } reads[] = {{wave, Harness::kAnalysisRate}, {flac, Harness::kAnalysisRate}, {wave, 48000}, {flac, 8000}};
  for (const auto& read : reads) {
    SCOPED_TRACE(read.path + " at " + std::to_string(read.rate));
    MusicTrack track;
    MusicAnalysis analysis;
    std::string error;
    ASSERT_TRUE(Harness::ReadTrack(read.path, &track, &error, read.rate)) << error;
    EXPECT_EQ(track.rate, read.rate);
    EXPECT_NEAR(track.seconds, 10, 0.01);
    ASSERT_TRUE(Harness::AnalyseTrack(track, &analysis, &error)) << error;
    EXPECT_NEAR(analysis.tempo, 120, 1);
    ASSERT_EQ(analysis.onsets.size(), 20u);
    for (size_t i = 0; i < analysis.onsets.size(); ++i) EXPECT_NEAR(analysis.onsets[i], 0.5 * i, 0.002);
  }
}

TEST_F(MusicTest, WhatIsNoTrackIsRefusedInOneLine) {
  const std::string longTrack = UniqueOutputPath("long.wav");
  Sox("-r 8000 -n -c 1 -b 8 " + longTrack + " trim 0 1860");
  std::vector<NotATrack> cases = FilesThatAreNoTrack();
  cases.push_back({VESPERA_TEST_OUTPUT, "a folder, not a sound file"});
  cases.push_back({std::string(VESPERA_TEST_DATA) + "/palette.png", "no sound in it"});
  cases.push_back({longTrack, "longer than 30 minutes (31 minutes)"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MusicTrack track;
    std::string error;
    EXPECT_FALSE(Harness::ReadTrack(c.path, &track, &error));
    EXPECT_EQ(error, c.path + ": " + c.says);
  }
  // A track of silence reads, but there is nothing to fire to.
  MusicTrack track;
  ShowFile show;
  std::string error;
  const std::string silent = Silence(20, "silent");
  ASSERT_TRUE(Harness::ReadTrack(silent, &track, &error)) << error;
  EXPECT_FALSE(Harness::PlanShow(track, 1, &show, &error));
  EXPECT_EQ(error, silent + ": no beat to fire to (the track is silent or too short)");
}

// The program refuses what is no track before its first frame, in one line, with
// the status of a wrong option; a track it can plan to lets the run go on.
TEST(MusicProgramTest, ABadTrackStopsTheRunBeforeItsFirstFrame) {
  const std::vector<NotATrack> cases = FilesThatAreNoTrack();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string trace = UniqueOutputPath("bad-track.trace");
    const ProgramRun run = Vespera("--headless --frames 3 --trace " + trace + " --music " + c.path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vespera: --music " + c.path + ": " + c.says + "\n");
    EXPECT_EQ(Command("test -e " + trace).status, 1) << "refused before the first frame";
  }
}

TEST(MusicProgramTest, ATrackToPlanToLetsTheRunGoOn) {
  if (!HaveSox()) GTEST_SKIP() << "needs sox to make its track";
  const std::string track = UniqueOutputPath("run-clicks.wav");
  Sox("-r 44100 -n -c 1 -b 16 " + track + " synth 0.02 square 1500 pad 0 0.48 repeat 29");
  const ProgramRun run = Vespera("--headless --frames 3 --seed 5 --music " + track);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// The trace's music key, frame by frame (-1 where it is null).
std::vector<double> MusicTimes(const std::vector<std::string>& trace) {
  std::vector<double> times;
  for (const std::string& line : trace) {
    const size_t at = line.find("\"music\":");
    times.push_back(at == std::string::npos || line.compare(at + 8, 4, "null") == 0 ? -1 : std::stod(line.substr(at + 8)));
  }
  return times;
}

TEST(MusicProgramTest, TheTrackMovesWithTheShowClockStandsStillWhilePausedAndEndsTheRun) {
  if (!HaveSox()) GTEST_SKIP() << "needs sox to make its track";
  const std::string track = UniqueOutputPath("play-clicks.wav");
  Sox("-r 44100 -n -c 1 -b 16 " + track + " synth 0.02 square 1500 pad 0 0.48 repeat 19");  // 10 s
  // Paused (the p key) from frame 120 to frame 180.
  const std::string script = UniqueOutputPath("pause.script");
  WriteFile(script, "120 key p\n180 key p\n");
  const ProgramRun run = Vespera("--headless --seed 5 --trace - --frames 3000 --script " + script + " --music " + track,
                                 "timeout 600");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> trace = LinesOf(run.out);
  ASSERT_LT(trace.size(), 3000u) << "the run ends with the track, once the sky is empty";
  const std::vector<double> music = MusicTimes(trace);
  EXPECT_NEAR(music[60], 1.0, 1e-6);
  EXPECT_NEAR(music[119], 119 * kFrame, 1e-5);
  for (size_t frame = 121; frame < 180; ++frame) EXPECT_NEAR(music[frame], music[120], 1e-9) << frame;
  EXPECT_NEAR(music[300] - music[200], 100 * kFrame, 1e-5) << "on again after the pause";
  EXPECT_LE(music[181] - music[120], 2 * kFrame + 1e-9) << "from where it stopped: the pause skips nothing";
  EXPECT_GE(trace.size(), 11 * 60u) << "the track's 10 s and the pause's 1 s at least";
  EXPECT_NEAR(music.back(), 10.0, 1e-3);
}

// A window's pause (the p key, on the wall clock) holds the track where it is: heard
// through OpenAL's wave driver, every click of the track comes once, a click's
// length apart, but for the one gap that is the pause; the trace's place in the
// track stands still and goes on from there.
TEST(MusicWindowTest, APausedWindowHoldsTheTrackAndGoesOnFromWhereItStopped) {
  if (!HaveSox() || access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "needs sox and xvfb-run";
  const std::string track = UniqueOutputPath("window-clicks.wav"), show = UniqueOutputPath("nothing.show");
  const std::string script = UniqueOutputPath("window-pause.script"), trace = UniqueOutputPath("window-pause.trace");
  const std::string config = UniqueOutputPath("window-pause.alsoftrc"), heard = UniqueOutputPath("window-pause.wav");
  // 12 clicks, 0.75 s apart from 0.25 s: 9 s.
  Sox("-r 44100 -n -c 1 -b 16 " + track + " synth 0.01 square 1500 pad 0.25 0.49 repeat 11");
  WriteFile(show, "# no shells: only the track is heard\n");
  WriteFile(script, "75 key p\n135 key p\n");  // between clicks: none is cut in two
  // A device as slow as many a sound card's (71 ms): a track started from silence is
  // heard that much behind the show, which is no drift to mend with a skip.
  WriteWaveDriverConfig(config, heard, 4);
  const ProgramRun run = Command("ALSOFT_DRIVERS=wave ALSOFT_CONF=" + config + " " + kSanitizerEnvironment +
                                 "timeout 120 xvfb-run -a -s '-screen 0 400x600x24' " VESPERA_BINARY
                                 " --size 160x240 --show " + show + " --music " + track + " --script " + script +
                                 " --trace " + trace);
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> lines = LinesOf(ReadFile(trace));
  const std::vector<double> music = MusicTimes(lines);
  ASSERT_FALSE(music.empty());
  ASSERT_NEAR(music.back(), 9.0, 0.05) << "the track plays to its end";
  double stoppedAt = -1, pausedWall = 0, before = 0;
  for (size_t frame = 1; frame < lines.size(); ++frame) {
    const bool paused = Flag(lines[frame], "paused");
    if (paused && stoppedAt < 0) stoppedAt = music[frame - 1], before = Number(lines[frame - 1], "newTime");
    if (paused) {
      EXPECT_EQ(music[frame], stoppedAt) << frame;
    }
    if (!paused && stoppedAt >= 0 && pausedWall == 0) {
      EXPECT_LT(music[frame] - stoppedAt, 3 * kFrame) << "goes on from where it stopped";
      pausedWall = Number(lines[frame], "newTime") - before;
    }
  }
  ASSERT_GT(pausedWall, 0.5);

  const Recording recording = ReadWave(heard);
  std::vector<double> clicks;
  // The track's clicks, not the quieter click of the pause's key.
  for (const auto& [begin, end] : recording.Bursts(0.15f)) clicks.push_back(begin);
  ASSERT_EQ(clicks.size(), 12u) << "each click once: none skipped at the start or over the pause, none repeated";
  int gaps = 0;
  for (size_t i = 1; i < clicks.size(); ++i) {
    const double apart = clicks[i] - clicks[i - 1];
    if (apart > 1.0) {
      ++gaps;
      EXPECT_NEAR(apart, 0.75 + pausedWall, 0.08) << "the pause, and only the pause, between clicks " << i;
    } else {
      EXPECT_NEAR(apart, 0.75, 0.06) << "clicks " << i - 1 << " and " << i;
    }
  }
  EXPECT_EQ(gaps, 1);
}

TEST(MusicProgramTest, AVideoCarriesTheTrackInStepWithItsFramesAndTheBurstsOverIt) {
  if (!HaveSox()) GTEST_SKIP() << "needs sox to make its track";
  const std::string track = UniqueOutputPath("video-clicks.wav"), video = UniqueOutputPath("music.mkv");
  // A click every half second from 0.25 s, 8 s long.
  Sox("-r 44100 -n -c 1 -b 16 " + track + " synth 0.01 square 1500 pad 0.25 0.24 repeat 15");
  const ProgramRun run = Vespera("--headless --seed 2 --size 160x240 --video " + video + " --music " + track, "timeout 600");
  ASSERT_EQ(run.status, 0) << run.err;
  const DecodedVideo decoded = DecodeVideo(video);
  ASSERT_EQ(decoded.error, "");
  const DecodedStream* sound = decoded.stream("audio");
  ASSERT_NE(sound, nullptr);
  const int rate = sound->sampleRate;
  // The track as the video's sound should hold it: the lag at which the two match
  // best is within a frame of none (the bursts' sounds over it do not match it).
  Harness::MusicTrack original;
  std::string error;
  ASSERT_TRUE(Harness::ReadTrack(track, &original, &error, rate)) << error;
  const long frameSamples = rate / 60, span = static_cast<long>(original.samples.size());
  ASSERT_GE(static_cast<long>(decoded.samples.size() / 2), span);
  long best = 0;
  double bestMatch = -1;
  for (long lag = -3 * frameSamples; lag <= 3 * frameSamples; ++lag) {
    double match = 0;
    for (long i = std::max(0L, -lag); i < span && i + lag < span; ++i)
      match += original.samples[static_cast<size_t>(i)] * decoded.samples[static_cast<size_t>(i + lag) * 2];
    if (match > bestMatch) bestMatch = match, best = lag;
  }
  EXPECT_GT(bestMatch, 0);
  EXPECT_LE(std::labs(best), frameSamples) << "the track is " << best << " samples off its frames";
  RecordProperty("lag_samples", static_cast<int>(best));
  // ... and the bursts are heard over it: away from the clicks (a quarter second into
  // each half second, 10 ms long) the sound is not silent.
  double between = 0;
  for (long i = rate * 3; i < rate * 7; ++i) {
    const long phase = i % (rate / 2) - rate / 4;
    if (phase > -rate / 40 && phase < rate / 20) continue;
    between = std::max(between, static_cast<double>(std::fabs(decoded.samples[static_cast<size_t>(i) * 2])));
  }
  EXPECT_GT(between, 0.01) << "the shells' sounds mix over the track";
}


// The amplitude of `hertz` in the left channel of a stereo mix, from sample `from` on.
double ToneAmplitude(const std::vector<float>& stereo, int rate, double hertz, long from) {
  double re = 0, im = 0;
  long n = 0;
  for (long i = from; size_t(2 * i) < stereo.size(); ++i, ++n) {
    const double phase = 2 * M_PI * hertz * double(i) / rate;
    re += stereo[size_t(2 * i)] * std::cos(phase);
    im += stereo[size_t(2 * i)] * std::sin(phase);
  }
  return n > 0 ? 2 * std::hypot(re, im) / double(n) : 0;
}

// --volume is the master of every sound: the track and the bursts over it fall together,
// and nothing reaches full scale.
TEST(MusicProgramTest, TheVolumeScalesTheTrackAndTheBurstsAlike) {
  if (!HaveSox()) GTEST_SKIP() << "needs sox to make its track";
  const std::string track = UniqueOutputPath("volume-tone.wav");
  Sox("-r 44100 -n -c 1 -b 16 " + track + " synth 8 sine 220 gain -6");
  struct Heard {
    double tone = 0, rms = 0;
    long fullScale = 0;
  };
  auto hear = [&](const std::string& volume) {
    const std::string video = UniqueOutputPath("volume.mkv");
    const ProgramRun run =
        Vespera("--headless --seed 2 --size 160x240 --music " + track + " --volume " + volume + " --video " + video);
    Heard heard;
    EXPECT_EQ(run.status, 0) << run.err;
    const DecodedVideo decoded = DecodeVideo(video);
    std::remove(video.c_str());
    EXPECT_EQ(decoded.error, "");
    const DecodedStream* sound = decoded.stream("audio");
    if (sound == nullptr || decoded.samples.empty()) return heard;
    heard.tone = ToneAmplitude(decoded.samples, sound->sampleRate, 220, sound->sampleRate);
    double sum = 0;
    for (float x : decoded.samples) {
      sum += double(x) * x;
      heard.fullScale += std::fabs(x) >= 32767.0f / 32768.0f;
    }
    heard.rms = std::sqrt(sum / double(decoded.samples.size()));
    return heard;
  };
  const Heard full = hear("1");
  ASSERT_GT(full.tone, 0.05);
  EXPECT_EQ(full.fullScale, 0);
  for (double volume : {0.5, 0.25, 0.0}) {
    SCOPED_TRACE(volume);
    const Heard heard = hear(std::to_string(volume));
    EXPECT_NEAR(heard.tone / full.tone, volume, 0.01) << "the track";
    EXPECT_NEAR(heard.rms / full.rms, volume, 0.02) << "the whole mix";
    EXPECT_EQ(heard.fullScale, 0);
  }
}

}  // namespace
