// The calm mode: steady shells, no lit sky, a spin that eases out sooner, soft sounds in
// the bangs' slots; through the real program, the C key, the flash analyser's verdict on
// the calm shows and the sound track of a calm video against a normal one.
#include "Classes/EAGLView.h"
#include "Classes/ShellCatalogue.h"
#include "ProgramRunner.h"
#include "SoundAttack.h"
#include "VideoReader.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(CalmTest, StrobeAndGlitterShellsBurnSteadyAndEveryOtherShellStaysAsItIs) {
  for (const ShellKind& kind : ShellKinds()) {
    SCOPED_TRACE(kind.name);
    Shell shell = DressShell(kind);
    shell.mixed[0] = StarColour::green;
    const Shell calm = CalmShell(shell);
    ASSERT_NE(calm.kind, nullptr);
    EXPECT_FALSE(calm.kind->strobe);
    EXPECT_FALSE(calm.kind->glitter);
    const char* expected = kind.strobe ? "peony" : kind.glitter ? "chrysanthemum" : kind.name;
    EXPECT_STREQ(calm.kind->name, expected);
    EXPECT_EQ(calm.calibre, shell.calibre);
    EXPECT_EQ(calm.colour, shell.colour);
    EXPECT_EQ(calm.mixed[0], shell.mixed[0]);
    EXPECT_EQ(calm.change, shell.change);
    EXPECT_EQ(calm.pistil, shell.pistil);
    EXPECT_EQ(calm.whistle, shell.whistle);
  }
  EXPECT_EQ(CalmShell(Shell()).kind, nullptr) << "the phone show's five stay theirs";
}

using CalmViewTest = RealViewTest;

TEST_F(CalmViewTest, TheBangsSlotsPlaySoftSoundsUnderCalmAndTheirOwnAgainAfter) {
  if (view->loudSounds[4] == 0) GTEST_SKIP() << "no sound engine";
  const std::vector<unsigned int> loud(view->_sounds, view->_sounds + kSoundSlots);
  view->setCalm(true);
  // Launches 1-3, bursts 4-9, the shells' booms 12-14, crackle 15 and whistle 16.
  for (int slot : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(view->_sounds[slot], 0u) << "a soft sound is loaded";
    EXPECT_NE(view->_sounds[slot], loud[size_t(slot)]);
    EXPECT_EQ(std::count(view->_sounds, view->_sounds + kSoundSlots, view->_sounds[slot]), 1)
        << "each slot has its own copy, so soft sounds overlap as the bangs did";
  }
  EXPECT_EQ(view->_sounds[10], loud[10]) << "the button's click is no bang";
  EXPECT_EQ(view->_sounds[0], loud[0]);
  const std::vector<unsigned int> soft(view->_sounds, view->_sounds + kSoundSlots);
  view->setCalm(false);
  EXPECT_EQ(std::vector<unsigned int>(view->_sounds, view->_sounds + kSoundSlots), loud);
  view->setCalm(true);
  EXPECT_EQ(std::vector<unsigned int>(view->_sounds, view->_sounds + kSoundSlots), soft) << "loaded once";
}

TEST_F(CalmViewTest, ADragsSpinEasesOutSoonerUnderCalm) {
  float travelled[2] = {}, left[2] = {};
  for (int calm = 0; calm < 2; ++calm) {
    view->setCalm(calm != 0);
    view->camera_rotation = 0;
    view->camera_rotation_speed = 3;
    for (int frame = 0; frame < 120; ++frame) view->drawView();
    travelled[calm] = view->camera_rotation;
    left[calm] = view->camera_rotation_speed;
  }
  EXPECT_GT(travelled[0], 100) << "the show's own spin goes on a while";
  EXPECT_LT(travelled[1], 0.4f * travelled[0]);
  EXPECT_GT(travelled[1], 25) << "it still eases out rather than stopping dead";
  EXPECT_LT(left[1], 0.01f * left[0] + 1e-4f);
}

// --- The real program ------------------------------------------------------------

std::string ScriptFile(const std::string& name, const std::string& text) {
  const std::string path = UniqueOutputPath(name);
  WriteFile(path, text);
  return path;
}

// Each slot's burst names under `options`, as the trace gives them.
std::vector<std::string> Effects(const std::vector<std::string>& trace) {
  std::vector<std::string> effects;
  for (const auto& slot : FireworksBySlot(trace)) effects.push_back(slot.second.effect);
  return effects;
}

TEST(CalmProgramTest, TheCKeyAndTheCalmOptionGiveTheSameShowFromThenOn) {
  const std::string taps = "5 tap 100 200\n200 tap 220 150\n";
  const std::vector<std::string> plain = TraceOf(taps, 480, 4, "--shells strobe");
  const std::vector<std::string> calm = TraceOf(taps, 480, 4, "--shells strobe --calm");
  EXPECT_EQ(Effects(plain), (std::vector<std::string>{"strobe", "strobe"}));
  EXPECT_EQ(Effects(calm), (std::vector<std::string>{"peony", "peony"})) << "a strobe burns steady";
  EXPECT_EQ(TraceOf("1 key c\n" + taps, 480, 4, "--shells strobe"), calm);
  EXPECT_EQ(TraceOf("1 key c\n2 key c\n" + taps, 480, 4, "--shells strobe"), plain);
  // Turned on between the two launches: the first shell strobes, the second not.
  EXPECT_EQ(Effects(TraceOf("100 key c\n" + taps, 480, 4, "--shells strobe")),
            (std::vector<std::string>{"strobe", "peony"}));
}

// The frames whose trace lines start a launch's sound (slots 1 to 3).
std::vector<long> LaunchFrames(const std::vector<std::string>& trace) {
  std::vector<long> frames;
  for (size_t frame = 0; frame < trace.size(); ++frame)
    for (const std::vector<double>& sound : Sounds(trace[frame]))
      if (sound[0] >= 1 && sound[0] <= 3) frames.push_back(long(frame));
  return frames;
}

// The show's own launches come further apart, and so do the finale's.
TEST(CalmProgramTest, TheShowsOwnLaunchesAndTheFinaleComeAtASlowerPace) {
  std::vector<long> launches[2], finale[2];
  for (int calm = 0; calm < 2; ++calm) {
    launches[calm] = LaunchFrames(TraceOf("", 4800, 9, calm ? "--calm" : ""));
    finale[calm] = LaunchFrames(TraceOf("", 1200, 9, std::string("--finale-at 1") + (calm ? " --calm" : "")));
  }
  EXPECT_GT(launches[0].size(), 8u);
  EXPECT_LT(double(launches[1].size()), 0.75 * double(launches[0].size()))
      << launches[1].size() << " against " << launches[0].size();
  ASSERT_EQ(finale[0].size(), 14u);
  ASSERT_EQ(finale[1].size(), 14u) << "the same finale";
  // Twice the gaps, each launch on the first frame at or after its time.
  EXPECT_NEAR(double(finale[1].back() - finale[1].front()), 2.0 * double(finale[0].back() - finale[0].front()), 14);
}

// The calm shows that would light the screen most: the analyser counts no flash.
TEST(CalmProgramTest, TheCalmShowsHaveNoFlashAtAll) {
  const std::string busy = std::string(VESPERA_SOURCE_DIR) + "/bench/busy-show.script";
  const std::string strobes = ScriptFile("calm-strobes.script", "5 tap 160 200\n20 tap 100 150\n35 tap 220 250\n");
  const std::string shows[] = {
      "--script " + busy + " --lit-sky",
      "--shells grand --launch-rate 60 --lit-sky",
      "--script " + strobes + " --shells strobe,glitter --lit-sky",
      "--finale-at 4 --lit-sky",
  };
  for (const std::string& show : shows) {
    SCOPED_TRACE(show);
    const std::string video = UniqueOutputPath("calm-flashes.mkv");
    const ProgramRun run = Vespera("--headless --seed 7 --frames 1200 --calm " + show + " --video " + video);
    ASSERT_EQ(run.status, 0) << run.err;
    const ProgramRun flashes = Command(std::string(VESPERA_FLASHES) + " --json " + video);
    std::remove(video.c_str());
    EXPECT_EQ(flashes.status, 0) << flashes.out << flashes.err;
    const size_t worst = flashes.out.find("\"worst\"");
    ASSERT_NE(worst, std::string::npos) << flashes.out;
    const std::string rest = flashes.out.substr(worst);
    EXPECT_EQ(rest.find("\"general\":0,\"red\":0,"), 20u) << rest;
  }
}

// Calm fireworks have no bang: the same show's track, calm, peaks far lower and never
// rises as steeply as the bursts' reports do.
TEST(CalmProgramTest, QuietFireworksPeakLowerAndRiseFarLessSteeplyThanTheBangs) {
  const std::string script =
      ScriptFile("calm-sounds.script", "5 tap 160 200\n60 tap 100 150\n120 tap 220 250\n180 tap 160 120\n");
  for (const char* shells : {"classic", "grand"}) {
    SCOPED_TRACE(shells);
    SoundAttack attacks[2];
    for (int calm = 0; calm < 2; ++calm) {
      const std::string video = UniqueOutputPath("calm-sounds.mkv");
      const ProgramRun run = Vespera("--headless --seed 7 --frames 600 --script " + script + " --shells " + shells +
                                     (calm ? " --calm" : "") + " --video " + video);
      ASSERT_EQ(run.status, 0) << run.err;
      const DecodedVideo decoded = DecodeVideo(video);
      std::remove(video.c_str());
      ASSERT_EQ(decoded.error, "");
      attacks[calm] = AttackOf(decoded.samples, 2, 48000);
    }
    std::printf("%s: peak %.3f calm %.3f; steepest rise %.4f calm %.4f full scale in 10 ms\n", shells,
                attacks[0].peak, attacks[1].peak, attacks[0].steepest, attacks[1].steepest);
    EXPECT_GT(attacks[0].peak, 0.15) << "the bangs are heard";
    EXPECT_GT(attacks[1].peak, 0.02) << "calm fireworks are heard too";
    EXPECT_LT(attacks[1].peak, 0.5 * attacks[0].peak);
    EXPECT_LT(attacks[1].steepest, 0.25 * attacks[0].steepest);
  }
}

}  // namespace
