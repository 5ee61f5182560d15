// Which shells a run fires, as the program chooses the set: the K key from the next
// launch on, a saved script's settings line against the command line, and the page's
// shells= option.
#include "Classes/ShellCatalogue.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A recorded window run names the set it started with; a replay starts with it unless
// the replay's own command line chooses.
TEST(ShellSetProgramTest, AScriptsSettingsLineChoosesTheShellsUnlessTheCommandLineDoes) {
  struct Case {
    const char* settings;  // the script's "# settings:" line, or null for none
    const char* args;
    const char* effect;    // every burst's name; "" for the phone show's five
  };
  const Case cases[] = {
      {nullptr, "", ""},
      {"sound=on shells=willow", "", "willow"},
      {"shells=heart lit-sky=on", "--shells classic", ""},
      {nullptr, "--shells palm", "palm"},
      {"shells=classic", "--shells star", "star"},
      {"shells=grand", "", nullptr},  // the catalogue: a calibre, any kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings ? c.settings : "no settings line") + " / " + c.args);
    const std::string header = c.settings ? "# seed 3\n# settings: " + std::string(c.settings) + "\n" : "";
    const std::map<int, SlotFirework> seen = FireworksBySlot(TraceOf(header + "5 tap 160 200\n40 tap 100 200\n", 400, 3, c.args));
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [slot, s] : seen) {
      const bool catalogue = c.effect == nullptr || *c.effect != '\0';
      EXPECT_EQ(s.calibre, catalogue) << slot;
      if (c.effect != nullptr && catalogue) {
        EXPECT_EQ(s.effect, c.effect);
      } else if (!catalogue) {
        EXPECT_TRUE(IsClassName(s.effect)) << s.effect;
      }
    }
  }
}

TEST(ShellSetProgramTest, AScriptsSettingsLineWithAnUnknownSetIsRefusedInOneLine) {
  for (const char* set : {"bogus", "peony,,willow", "Grand", ""}) {
    SCOPED_TRACE(set);
    const std::string path = UniqueOutputPath("bad-shells.script");
    WriteFile(path, "# settings: sound=on shells=" + std::string(set) + "\n5 tap 160 200\n");
    const ProgramRun run = Vespera("--headless --frames 10 --script " + path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("vespera: --script " + path + ": settings: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("for shells"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
  }
}

// The page checks shells= itself (a set the program refused would stop the show), so
// its list of kinds must be the catalogue's.
TEST(ShellSetTest, ThePageKnowsTheCataloguesKinds) {
  const std::string page = ReadFile(VESPERA_SOURCE_DIR "/Platform/web/vespera-page.js");
  const size_t start = page.find("const kShellKinds = [");
  ASSERT_NE(start, std::string::npos);
  const std::string list = page.substr(start, page.find("];", start) - start);
  std::vector<std::string> pageKinds, catalogue;
  for (size_t at = list.find('\''); at != std::string::npos; at = list.find('\'', at + 1)) {
    const size_t end = list.find('\'', at + 1);
    pageKinds.push_back(list.substr(at + 1, end - at - 1));
    at = end;
  }
  for (const ShellKind& kind : ShellKinds()) catalogue.push_back(kind.name);
  EXPECT_EQ(pageKinds, catalogue);
}

}  // namespace
