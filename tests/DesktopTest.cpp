// The install as a desktop sees it: every file in its place and accepted by the desktop's own
// validators, the files naming each other consistently, the manual covering every option, the
// controls, the script and trace formats; and the window carrying the icon.
#include "Classes/ShellCatalogue.h"
#include "Platform/Image.h"
#include "ProgramRunner.h"
#include "XvfbScreen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string prefix;  // the temporary install of this test process

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix = UniqueOutputPath("desktop-install");
    const std::string install =
        std::string(VESPERA_CMAKE) + " --install " VESPERA_BUILD_DIR " --prefix " + prefix + " >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + prefix).c_str()); }

  static std::string Installed(const std::string& relative) { return prefix + "/" + relative; }
};

const char* const kDesktopEntry = "share/applications/vespera.desktop";
const char* const kManual = "share/man/man6/vespera.6";
const char* const kMetainfo = "share/metainfo/org.example.vespera.metainfo.xml";
const char* const kScreensaverConfig = "share/xscreensaver/config/vespera.xml";

bool HasTool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Every piece of `text` that follows `before` up to the first of `stops` (or the end).
std::vector<std::string> After(const std::string& text, const std::string& before, const char* stops) {
  std::vector<std::string> found;
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t start = at + before.size();
    found.push_back(text.substr(start, text.find_first_of(stops, start) - start));
  }
  return found;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// True when the manual's source sets `word` in bold or bold-alternating type at the start of a
// line, as it does for options, field names and key names; hyphens are written as minus signs.
bool Marked(const std::string& manual, const std::string& word) {
  const std::string source = Replaced(word, "-", "\\-");
  for (const std::string& form : {"\n.B " + source + "\n", "\n.BR " + source + " ", "\n.BI " + source + " "})
    if (manual.find(form) != std::string::npos) return true;
  return false;
}

TEST_F(DesktopTest, EveryFileIsInstalledWhereTheDesktopLooks) {
  for (const char* file : {"bin/vespera", "share/vespera/Sprite.png", kDesktopEntry, kManual, kMetainfo,
                           kScreensaverConfig, "share/icons/hicolor/48x48/apps/vespera.png",
                           "share/icons/hicolor/128x128/apps/vespera.png",
                           "share/icons/hicolor/256x256/apps/vespera.png"})
    EXPECT_EQ(access(Installed(file).c_str(), R_OK), 0) << file;
  EXPECT_EQ(access(Installed("bin/vespera").c_str(), X_OK), 0);
}

TEST_F(DesktopTest, IconsAreRoundBurstsOnTransparentGroundAtTheirSizes) {
  for (int size : {48, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string side = std::to_string(size);
    Platform::Image icon;
    std::string error;
    ASSERT_TRUE(Platform::DecodePNGFile(Installed("share/icons/hicolor/" + side + "x" + side + "/apps/vespera.png"),
                                        &icon, &error))
        << error;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    auto pixel = [&](int x, int y) { return &icon.pixels[(size_t(y) * size + x) * 4]; };
    for (int corner = 0; corner < 4; ++corner)
      EXPECT_EQ(pixel(corner % 2 ? size - 1 : 0, corner / 2 ? size - 1 : 0)[3], 0) << "corner " << corner;
    EXPECT_EQ(pixel(size / 2, size / 2)[3], 255) << "an opaque middle";
    // Upright: the night sky at the top is dark blue, the town at the bottom darker still,
    // and the burst's core in the upper half is the brightest spot.
    const uint8_t* sky = pixel(size / 2, size / 10 + 2);
    EXPECT_GT(sky[2], sky[0]) << "blue night at the top";
    const uint8_t* core = pixel(size / 2, size * 104 / 256);
    EXPECT_GT(core[0] + core[1] + core[2], 600);
    int warm = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) warm += pixel(x, y)[0] > 180 && pixel(x, y)[2] < 140;
    EXPECT_GT(warm, size * size / 200) << "coloured sparks";
  }
}

struct Validator {
  const char* tool;
  const char* command;  // %s is the installed file
  const char* file;
};

TEST_F(DesktopTest, TheDesktopsValidatorsAcceptEveryFileWithoutAWord) {
  const Validator validators[] = {
      {"desktop-file-validate", "desktop-file-validate %s", kDesktopEntry},
      {"appstreamcli", "appstreamcli validate --no-net --pedantic %s", kMetainfo},
      {"groff", "groff -man -ww -z %s", kManual},
      {"man", "MANWIDTH=80 man -l %s", kManual},
      {"xmllint", "xmllint --noout %s", kScreensaverConfig},
      {"xmllint", "xmllint --noout %s", kMetainfo},
  };
  for (const Validator& v : validators) {
    SCOPED_TRACE(v.command);
    if (!HasTool(v.tool)) {
      ADD_FAILURE() << v.tool << " is missing: scripts/setup.sh installs it";
      continue;
    }
    const std::string command = Replaced(v.command, "%s", Installed(v.file));
    const ProgramRun run = Command(command);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // appstreamcli reports success in words and man prints the page; the others say nothing
    // when all is well.
    const std::string tool = v.tool;
    if (tool == "appstreamcli") {
      EXPECT_EQ(run.out.find("W:"), std::string::npos) << run.out;
    } else if (tool != "man") {
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(DesktopTest, TheFilesNameTheInstalledProgramIconAndEachOther) {
  const std::string entry = ReadFile(Installed(kDesktopEntry));
  const std::vector<std::string> exec = After(entry, "\nExec=", " \n"), icon = After(entry, "\nIcon=", " \n");
  ASSERT_EQ(exec.size(), 1u);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_EQ(access(Installed("bin/" + exec[0]).c_str(), X_OK), 0) << exec[0];
  EXPECT_EQ(access(Installed("share/icons/hicolor/256x256/apps/" + icon[0] + ".png").c_str(), R_OK), 0) << icon[0];

  const std::string metainfo = ReadFile(Installed(kMetainfo));
  EXPECT_EQ(After(metainfo, "<launchable type=\"desktop-id\">", "<"), std::vector<std::string>{"vespera.desktop"});
  EXPECT_EQ(After(metainfo, "<icon type=\"stock\">", "<"), icon);
  EXPECT_EQ(After(metainfo, "<binary>", "<"), exec);

  const std::string hack = ReadFile(Installed(kScreensaverConfig));
  EXPECT_EQ(After(hack, "<screensaver name=\"", "\""), exec);
  EXPECT_EQ(After(hack, "<command arg=\"", "\""), std::vector<std::string>{"--root"});
}

TEST_F(DesktopTest, TheManualCoversEveryOptionTheControlsAndTheFormats) {
  const std::string manual = ReadFile(Installed(kManual));
  std::set<std::string> options;
  // What the program itself accepts...
  for (const std::string& o : After(Vespera("--help").out, "\n  --", " ,\n")) options.insert("--" + o);
  EXPECT_GT(options.size(), 10u);
  // ...and what the screensaver's settings form passes to it.
  const std::string hack = ReadFile(Installed(kScreensaverConfig));
  for (const char* attribute : {"arg=\"--", "arg-set=\"--"})
    for (const std::string& o : After(hack, attribute, "\" ")) options.insert("--" + o);
  // ...and the rest of the documented command line.
  for (const char* o : {"--version", "--size", "--video", "--save-script", "--screensaver", "--window-id",
                        "--volume", "--launch-rate", "--finale-at", "--show", "--save-show"})
    options.insert(o);
  for (const std::string& o : options) EXPECT_TRUE(Marked(manual, o)) << o;

  // The trace's keys as the program writes them, frame 0's line.
  const std::vector<std::string> trace = TraceOf("", 0);
  ASSERT_FALSE(trace.empty());
  std::vector<std::string> keys = After(trace[0], "{\"", "\""), more = After(trace[0], ",\"", "\"");
  keys.insert(keys.end(), more.begin(), more.end());
  EXPECT_GT(keys.size(), 20u);
  for (const std::string& key : keys) EXPECT_TRUE(Marked(manual, key)) << key;
  for (const char* key : {"slot", "burstTime", "endTime", "stage", "effect", "origin", "level", "pitch"})
    EXPECT_NE(manual.find(key), std::string::npos) << key;

  // Every script event and every key a script can press.
  for (const char* event : {"down", "move", "up", "tap", "tilt", "key", "resign", "activate", "resize"})
    EXPECT_NE(manual.find("\" " + std::string(event)), std::string::npos) << event;
  for (const char* name : {"space", "s", "l", "t", "p", "i", "plus", "minus", "f11", "escape", "g", "F", "k", "c"})
    EXPECT_TRUE(Marked(manual, name)) << name;
  // Every kind of shell --shells takes.
  for (const ShellKind& kind : ShellKinds()) EXPECT_TRUE(Marked(manual, kind.name)) << kind.name;

  for (const char* section :
       {"CONTROLS", "SCRIPT FORMAT", "TRACE FORMAT", "SHELLS", "FILES", "EXIT STATUS", "SCREENSAVER", "CALM MODE"})
    EXPECT_NE(manual.find(".SH " + std::string(section)), std::string::npos) << section;
  for (const char* words : {"vespera/settings", "share/vespera", "F11", "Escape", "Space", "arrow keys", "mouse wheel"})
    EXPECT_NE(manual.find(words), std::string::npos) << words;
}

// Each choice of the screensaver's form is one the program takes: a value it refused would
// leave the screen black.
TEST_F(DesktopTest, TheScreensaverFormsChoicesAreOnesTheProgramTakes) {
  const std::string hack = ReadFile(Installed(kScreensaverConfig));
  const std::vector<std::string> choices = After(hack, "arg-set=\"", "\"");
  EXPECT_GE(choices.size(), 4u);
  for (const std::string& choice : choices) {
    SCOPED_TRACE(choice);
    const ProgramRun run = VesperaAt(Installed("bin/vespera"), "--headless --frames 2 " + choice);
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

// The installed program's window, found by its title under Xvfb, carries the 128-pixel icon.
TEST_F(DesktopTest, TheInstalledProgramsWindowCarriesTheIcon) {
  if (!HasTool("Xvfb") || !HasTool("xdotool") || !HasTool("xprop")) GTEST_SKIP() << "needs Xvfb, xdotool and xprop";
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string env = "DISPLAY=" + screen.display() + " XDG_CONFIG_HOME=" + UniqueOutputPath("icon-config");
  const std::string run = "cd / && " + env + " " + kSanitizerEnvironment + "ALSOFT_DRIVERS=null " +
                          Installed("bin/vespera") + " --frames 3000 >/dev/null 2>&1 & echo $!";
  const ProgramRun started = Command(run);
  const std::string pid = started.out.substr(0, started.out.find('\n'));
  const ProgramRun found = Command(env + " timeout 60 xdotool search --sync --onlyvisible --name '^Vespera$'");
  const std::string window = found.out.substr(0, found.out.find('\n'));
  ASSERT_FALSE(window.empty()) << found.err;
  // The icon follows the window's mapping by a moment.
  ProgramRun icon;
  for (int i = 0; i < 50 && icon.out.find("Icon (128 x 128)") == std::string::npos; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    icon = Command(env + " xprop -id " + window + " _NET_WM_ICON | head -c 100");
  }
  EXPECT_NE(icon.out.find("Icon (128 x 128)"), std::string::npos) << icon.out << icon.err;
  Command("kill " + pid);
}

}  // namespace
