// The command line's table: each option reaches its field, wrong values are one line,
// and the usage names every option the parser takes.
#include "Run/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Harness::CommandLineResult;
using Harness::Options;

// Parses a space-separated argument line.
CommandLineResult Parse(const std::string& line, Options* options, std::string* error) {
  // The program's name takes the first slot, as in a real argv, so an empty line still gives a
  // count of 1 and the parser sees no options at all.
  std::vector<std::string> words{"vespera"};
  std::istringstream in(line);
  // Words split at white space and there is no quoting, so a row can't hold an argument with a
  // space in it. An empty value has to be written with an equals sign, as in --trace= below.
  for (std::string word; in >> word;) words.push_back(word);
  // Filled only once words has stopped growing: a later push_back could move the strings and leave
  // these pointers dangling. They die with words on return, so what a test reads from the options
  // afterwards must have been copied by then. No null ends the list; the count alone bounds it.
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return Harness::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CommandLineTest, EachOptionSetsItsField) {
  struct Case {
    const char* args;
    // A plain function pointer: the lambdas in the table convert to it because they capture
    // nothing.
    bool (*holds)(const Options&);
  };
  // Numbers sit on the edges of their ranges, such as 4294967295, the largest 32-bit seed, and
  // values come both as a second word and after an equals sign. Rows with empty arguments pin the
  // defaults. A launch rate left out is negative, which keeps it apart from a given 0; quality can
  // use 0 for "not given" because 0 is refused as a value.
  const Case cases[] = {
      {"--headless", [](const Options& o) { return o.headless && o.fixedStep; }},
      {"--frames 9223372036854775807", [](const Options& o) { return o.frames == 9223372036854775807L; }},
      {"--frames=0", [](const Options& o) { return o.frames == 0; }},
      {"--seed 4294967295", [](const Options& o) { return o.seed && *o.seed == 4294967295u; }},
      {"--scale 16", [](const Options& o) { return o.scale == 16; }},
      {"--size 1x16384", [](const Options& o) { return o.width == 1 && o.height == 16384; }},
      {"--quality 0.25", [](const Options& o) { return o.quality == 0.25; }},
      {"--quality=1", [](const Options& o) { return o.quality == 1; }},
      {"", [](const Options& o) { return o.quality == 0; }},
      {"--fullscreen --root --sound", [](const Options& o) { return o.fullscreen && o.root && o.sound; }},
      {"--window-id 0x200004", [](const Options& o) { return o.windowId == 0x200004; }},
      {"--launch-rate 0.1", [](const Options& o) { return o.launchRate == 0.1; }},
      {"--launch-rate 0", [](const Options& o) { return o.launchRate == 0; }},
      {"", [](const Options& o) { return o.launchRate < 0; }},
      {"--volume .5", [](const Options& o) { return o.volume == 0.5f; }},
      {"--lit-sky --sound-delay", [](const Options& o) { return o.litSky && o.soundDelay; }},
      {"--finale-at 10000000", [](const Options& o) { return o.finaleAt && *o.finaleAt == 1e7; }},
      // A clock time is the seconds until it next comes round: under a day.
      {"--finale-at 00:00", [](const Options& o) { return o.finaleAt && *o.finaleAt >= 0 && *o.finaleAt < 86400; }},
      {"--finale-at 23:59:59", [](const Options& o) { return o.finaleAt && *o.finaleAt >= 0 && *o.finaleAt < 86400; }},
      {"--show a.show --save-show b.show", [](const Options& o) { return o.show == "a.show" && o.saveShow == "b.show"; }},
      {"--resources /", [](const Options& o) { return o.resources == "/"; }},
      {"--trace - --screenshot a.png --record d --script s",
       [](const Options& o) { return o.trace == "-" && o.screenshot == "a.png" && o.record == "d" && o.script == "s"; }},
      {"--save-script s.txt", [](const Options& o) { return o.saveScript == "s.txt" && o.fixedStep; }},
      {"--headless --frames 2 --video v.mp4", [](const Options& o) { return o.video == "v.mp4"; }},
      {"--controls", [](const Options& o) { return o.controls; }},
      {"", [](const Options& o) { return !o.shells && !o.windSpeed; }},
      {"--shells grand", [](const Options& o) { return o.shells && o.shells->grand && !o.shells->classic; }},
      {"--shells classic", [](const Options& o) { return o.shells && o.shells->classic; }},
      {"--shells=willow,heart,willow",
       [](const Options& o) {
         // Three names give two kinds, since the second willow adds nothing, while the name keeps
         // the list as it was typed.
         return o.shells && o.shells->kinds.size() == 2 && o.shells->name == "willow,heart,willow";
       }},
      {"--wind -90,3.5", [](const Options& o) { return o.windDegrees == -90.0f && o.windSpeed == 3.5f; }},
      {"--wind 360,0", [](const Options& o) { return o.windDegrees == 360.0f && o.windSpeed == 0.0f; }},
      {"--music song.flac", [](const Options& o) { return o.music == "song.flac"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Fresh for each row, so a field set by one row can't satisfy the next, and the default rows
    // see real defaults.
    Options options;
    std::string error;
    // A refused line ends the whole test here, as its fields would mean nothing. A field that is
    // merely wrong lets the remaining rows run.
    ASSERT_EQ(Parse(c.args, &options, &error), CommandLineResult::Run) << error;
    EXPECT_TRUE(c.holds(options));
  }
}

// Compared letter for letter, so a kind added, renamed or moved in the parser's message has to
// change here too.
constexpr const char* kShellsNeed =
    "--shells needs classic, grand or kinds from: peony chrysanthemum dahlia willow palm crossette strobe glitter "
    "crackle ring double-ring heart star multi-break";
constexpr const char* kWindNeeds =
    "--wind needs DIR,SPEED: degrees from -360 to 360, then metres a second from 0 to 100";

TEST(CommandLineTest, WrongValuesSayWhatTheOptionNeeds) {
  // The messages are std::string so that rows can append to the shared texts above. A missing
  // value gets the bare need, while a wrong one is quoted after it: --frames alone against
  // --frames 1.5. Several values lie just past a limit, such as 4294967296, 1.01 and 361.
  const std::pair<const char*, std::string> cases[] = {
      {"--frames", "--frames needs a number of frames"},
      {"--frames 1.5", "--frames needs a whole number of frames, not \"1.5\""},
      {"--seed 4294967296", "--seed needs a whole number from 0 to 4294967295, not \"4294967296\""},
      {"--volume=2", "--volume needs a number from 0 to 1, not \"2\""},
      {"--size 3x", "--size needs WxH, two whole numbers from 1 to 16384, not \"3x\""},
      {"--quality", "--quality needs a quality"},
      {"--quality 0.2", "--quality needs a number from 0.25 to 1, not \"0.2\""},
      {"--quality=1.01", "--quality needs a number from 0.25 to 1, not \"1.01\""},
      {"--quality 0", "--quality needs a number from 0.25 to 1, not \"0\""},
      {"--resources /no/such/folder", "--resources: no such folder: /no/such/folder"},
      {"--trace=", "--trace needs a file name, or - for standard output"},
      {"--lit-sky=yes", "--lit-sky takes no value"},
      {"--bogus=1", "unknown option: --bogus"},
      {"--video v.mp4", "--video renders offscreen: add --headless"},
      {"--shells", "--shells needs a set of shells"},
      {"--shells peony,bogus", std::string(kShellsNeed) + " (no shell kind 'bogus')"},
      {"--shells peony,,willow", std::string(kShellsNeed) + " (an empty kind in the list)"},
      {"--shells=willow,", std::string(kShellsNeed) + " (an empty kind in the list)"},
      {"--shells Grand", std::string(kShellsNeed) + " (no shell kind 'Grand')"},
      {"--wind 90", std::string(kWindNeeds) + ", not \"90\""},
      {"--wind 90,101", std::string(kWindNeeds) + ", not \"90,101\""},
      {"--wind 361,3", std::string(kWindNeeds) + ", not \"361,3\""},
      {"--wind=,3", std::string(kWindNeeds) + ", not \",3\""},
      {"--music", "--music needs a sound file"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    Options options;
    std::string error;
    // Not an ASSERT, so the message is still compared when the result is wrong.
    EXPECT_EQ(Parse(args, &options, &error), CommandLineResult::Error);
    EXPECT_EQ(error, message);
  }
}

TEST(CommandLineTest, TheUsageNamesEveryOptionTheParserTakes) {
  const std::string usage = Harness::UsageText();
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // "starts with" check.
  EXPECT_EQ(usage.rfind("usage: vespera [options]\n", 0), 0u);
  size_t at = 0;
  int options = 0;
  // Two spaces before the dashes mark an entry; an option named after a single space is passed
  // over. So the line "  --help, --version" counts once, for --help.
  while ((at = usage.find("  --", at)) != std::string::npos) {
    // The search starts at the dashes, past the two spaces. For an entry like "  --size WxH" it
    // stops at the space after the name and leaves "--size".
    const size_t end = usage.find_first_of(" ,\n", at + 2);
    const std::string name = usage.substr(at + 2, end - at - 2);
    at = end;
    ++options;
    SCOPED_TRACE(name);
    Options parsed;
    std::string error;
    // Known to the parser: a missing value or a refused flag value, never "unknown".
    Parse(name + "=x", &parsed, &error);
    // Parse's result is ignored on purpose: x may be a good value for one option and a bad one for
    // another, and only the "unknown option" message counts as a failure.
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
  }
  // Also catches a change of layout that would make the loop find nothing and pass without
  // checking anything.
  EXPECT_EQ(options, 32);  // 31 options and the help line
  EXPECT_NE(usage.find("--help, --version\n"), std::string::npos);
}

}  // namespace

namespace {

// The daemon's variable beside what the command line names: the window chosen, the
// root kept, screensaver mode, or the one-line reason.
TEST(CommandLineTest, TheDaemonsWindowStandsForTheTargetTheCommandLineLeavesOpen) {
  struct Case {
    const char* args;
    const char* variable;  // XSCREENSAVER_WINDOW, null when unset
    bool ok;
    unsigned long windowId;
    bool root;
    bool screensaver;
    const char* error;
  };
  // A window id on the command line beats the variable: 0x200004 stays although 0x400007 is set.
  // Nonsense in the variable is an error when nothing else names a target, but with --root it is
  // passed over and the id stays 0. Ids are read in decimal or in hexadecimal with 0x.
  const Case cases[] = {
      {"", nullptr, true, 0, false, false, ""},
      {"", "0x400007", true, 0x400007, false, true, ""},
      {"", "12", true, 12, false, true, ""},
      {"", "nonsense", false, 0, false, false, "XSCREENSAVER_WINDOW is not an X window id: \"nonsense\""},
      // --root draws into the virtual root: the daemon's window when it names one.
      {"--root", "0x400007", true, 0x400007, true, true, ""},
      {"--root", nullptr, true, 0, true, true, ""},
      {"--root", "nonsense", true, 0, true, true, ""},
      {"--window-id 0x200004", "0x400007", true, 0x200004, false, true, ""},
      {"--root --window-id 0x200004", "0x400007", true, 0x200004, true, true, ""},
      {"--headless", "0x400007", true, 0, false, false, ""},
      {"--headless --root", "0x400007", false, 0, true, false, "--root draws into a window: not with --headless"},
  };
  for (const Case& c : cases) {
    // A null variable can't be joined to a string, so it is shown as "unset".
    SCOPED_TRACE(std::string(c.args) + " / " + (c.variable ? c.variable : "unset"));
    Options options;
    std::string error;
    // Even --headless --root has to parse: that clash is reported by the second step, which works
    // on the options filled in here.
    ASSERT_EQ(Parse(c.args, &options, &error), CommandLineResult::Run) << error;
    EXPECT_EQ(Harness::ApplyScreensaverTarget(c.variable, &options, &error), c.ok);
    EXPECT_EQ(error, c.error);
    // After a refusal only the result and the message are compared; the row's last three
    // expectations are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(options.windowId, c.windowId);
    EXPECT_EQ(options.root, c.root);
    EXPECT_EQ(options.screensaver, c.screensaver);
  }
}

}  // namespace
