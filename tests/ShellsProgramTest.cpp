// Catalogue shells through the real program: what the trace shows of them, and the
// phone show left as it was when they are not asked for.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Text(const std::string& firework, const char* key) {
  const std::string tag = std::string("\"") + key + "\":\"";
  const size_t at = firework.find(tag);
  if (at == std::string::npos) return "";
  const size_t from = at + tag.size();
  return firework.substr(from, firework.find('"', from) - from);
}

TEST(ShellsProgramTest, AGrandShowFiresTheCatalogueWithItsCalibresAtTheirHeights) {
  const std::vector<std::string> trace = TraceOf("", 60 * 90, 4, "--shells grand --launch-rate 40");
  ASSERT_EQ(trace.size(), 60u * 90 + 1);
  std::map<std::string, int> kinds;
  std::map<int, double> heights;  // calibre: the burst's height above the ground
  for (size_t frame = 1; frame < trace.size(); ++frame) {
    for (const std::string& f : Fireworks(trace[frame])) {
      ASSERT_NE(f.find("\"calibre\":"), std::string::npos) << f;
      const int calibre = static_cast<int>(FireworkNumber(f, "calibre"));
      ASSERT_GE(calibre, 3);
      ASSERT_LE(calibre, 6);
      const std::string effect = Text(f, "effect");
      const double sinceBurst = FireworkNumber(f, "time") - FireworkNumber(f, "burstTime");
      if (effect.empty() || sinceBurst > 1.5 / 60) continue;
      ++kinds[effect];
      heights[calibre] = Origin(f)[1] + 100;
      // It bursts once its calibre's rise is over: 3 s for 3 inches, half a second more an inch.
      EXPECT_NEAR(FireworkNumber(f, "burstTime"), 3 + 0.5 * (calibre - 3), 1e-6);
    }
  }
  EXPECT_GE(kinds.size(), 8u) << "a grand show of 90 s shows much of the catalogue";
  for (const auto& [name, count] : kinds) EXPECT_EQ(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << name;
  ASSERT_GE(heights.size(), 3u);
  for (const auto& [calibre, height] : heights) {
    const double metres[] = {120, 155, 190, 218};
    EXPECT_NEAR(height, 117 * metres[calibre - 3] / 120, 2) << calibre << "-inch";
  }
}

TEST(ShellsProgramTest, LargerShellsSoundDeeperAndLouderAndCracklesAndWhistlesAreHeard) {
  const std::vector<std::string> trace = TraceOf("", 60 * 120, 6, "--shells grand --launch-rate 30");
  std::map<int, std::vector<double>> levels, pitches;  // calibre: the reports' level and pitch
  int crackles = 0, whistles = 0;
  for (size_t frame = 1; frame < trace.size(); ++frame) {
    for (const std::vector<double>& sound : Sounds(trace[frame])) {
      const int slot = static_cast<int>(sound[0]);
      crackles += slot == 15;
      whistles += slot == 16;
      if (slot < 12 || slot > 14) continue;
      // The shell that burst this frame is the one whose burst time it has just passed
      // (frames where two burst together say nothing of which is which).
      std::vector<int> burst;
      for (const std::string& f : Fireworks(trace[frame])) {
        const double since = FireworkNumber(f, "time") - FireworkNumber(f, "burstTime");
        if (since > 0 && since < 1.5 / 60) burst.push_back(static_cast<int>(FireworkNumber(f, "calibre")));
      }
      if (burst.size() != 1) continue;
      levels[burst[0]].push_back(sound[1]);
      pitches[burst[0]].push_back(sound[2]);
    }
  }
  EXPECT_GT(crackles, 0);
  EXPECT_GT(whistles, 0);
  ASSERT_GE(levels.size(), 3u);
  double lastLevel = 0, lastPitch = 10;
  for (const auto& [calibre, heard] : levels) {
    const double level = *std::max_element(heard.begin(), heard.end());
    const double pitch = *std::max_element(pitches[calibre].begin(), pitches[calibre].end());
    EXPECT_GT(level, lastLevel) << calibre << "-inch is louder";
    EXPECT_LT(pitch, lastPitch) << calibre << "-inch is deeper";
    lastLevel = level;
    lastPitch = *std::min_element(pitches[calibre].begin(), pitches[calibre].end());
  }
}

TEST(ShellsProgramTest, TheClassicSetIsThePhoneShowExactly) {
  const std::string script = "30 tap 100 200\n200 tap 250 100\n";
  const std::vector<std::string> plain = TraceOf(script, 900, 11, "--lit-sky");
  const std::vector<std::string> classic = TraceOf(script, 900, 11, "--lit-sky --shells classic");
  ASSERT_EQ(plain.size(), 901u);
  EXPECT_EQ(plain, classic);
  for (const std::string& line : plain) ASSERT_EQ(line.find("calibre"), std::string::npos);
}

TEST(ShellsProgramTest, ATapFiresAShellOfTheSetWhereTapped) {
  // A tap left of the middle fires left of the camera's axis, pushed back for a
  // large calibre, so it rises where it was tapped.
  const std::vector<std::string> trace = TraceOf("10 tap 60 240\n", 40, 2, "--shells willow --launch-rate 0");
  bool seen = false;
  for (const std::string& line : trace)
    for (const std::string& f : Fireworks(line)) {
      if (FireworkNumber(f, "time") > 0.1) continue;
      seen = true;
      const std::vector<double> at = Origin(f);
      EXPECT_LE(at[2], 0.2);  // never nearer than the phone show's launch line (but for its drift)
      // Left of the middle by the same share of the view's width at its distance
      // as the phone show's launch line gives at the camera's 70 units.
      const double across = -31.25 * Number(line, "fieldOfView") / 70;
      EXPECT_NEAR(at[0] / (70 - at[2]), across / 70, 0.01);
    }
  EXPECT_TRUE(seen);
}

TEST(ShellsProgramTest, TheContactSheetShowsEveryKindDrawnByTheShow) {
  const std::string sheet = UniqueOutputPath("shells.png");
  const ProgramRun run =
      Command(kSanitizerEnvironment + "bash " VESPERA_SOURCE_DIR "/scripts/contact-sheet.sh " VESPERA_BUILD_DIR " " + sheet);
  ASSERT_EQ(run.status, 0) << run.err;
  const Platform::Image picture = Screenshot(sheet);
  // Fourteen tiles of 280 x 250 pixels in two rows of seven, a label under each.
  ASSERT_EQ(picture.width, 7 * 280);
  ASSERT_EQ(picture.height, 2 * (250 + 28));
  // Each tile's sky holds a burst: bright pixels in some colour (the stars of the
  // backdrop are dim).
  for (int tile = 0; tile < 14; ++tile) {
    const int x0 = tile % 7 * 280, y0 = tile / 7 * 278;
    int bright = 0;
    for (int y = y0; y < y0 + 250; ++y)
      for (int x = x0; x < x0 + 280; ++x) {
        const uint8_t* p = At(picture, x, y);
        bright += std::max({p[0], p[1], p[2]}) > 160 ? 1 : 0;
      }
    EXPECT_GT(bright, 20) << "tile " << tile;
  }
}

}  // namespace
