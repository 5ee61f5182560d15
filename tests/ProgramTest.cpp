// The real program, headless and in a window under Xvfb: its command line, its
// pictures and its failures.
#include "Platform/Image.h"
#include "ProgramRunner.h"
#include "XvfbScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kOutput = VESPERA_TEST_OUTPUT;

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The help picture's white text on the top rows, where the sky is otherwise black:
// the program found its pictures.
bool ShowsTheHelpPicture(const Platform::Image& image) {
  if (image.width != 320) return false;
  int bright = 0;
  for (int y = 30; y < 70; ++y)
    for (int x = 60; x < 260; ++x) bright += At(image, x, y)[0] > 200;
  return bright > 100;
}

TEST(ProgramTest, HeadlessScreenshotShowsTheTintedBackdropUnderADarkSky) {
  const std::string shot = kOutput + "/headless.png";
  std::remove(shot.c_str());
  const ProgramRun run = Vespera("--headless --frames 120 --screenshot " + shot);
  ASSERT_EQ(run.status, 0) << run.err;
  const Platform::Image image = Screenshot(shot);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 480);
  // Time of day 9 tints the backdrop blue; above its top edge the sky is dark.
  const uint8_t* ground = At(image, 160, 400);
  EXPECT_GT(ground[2], ground[0]);
  EXPECT_GT(ground[2], 20);
  const uint8_t* sky = At(image, 3, 3);
  EXPECT_LT(sky[0] + sky[1] + sky[2], 30);
}

TEST(ProgramTest, ScaleAndSeedGiveTheSamePictureTwice) {
  const std::string a = kOutput + "/scale-a.png", b = kOutput + "/scale-b.png";
  ASSERT_EQ(Vespera("--headless --scale 2 --seed 42 --frames 30 --screenshot " + a).status, 0);
  ASSERT_EQ(Vespera("--headless --scale 2 --seed 42 --frames 30 --screenshot " + b).status, 0);
  const Platform::Image image = Screenshot(a);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 960);
  EXPECT_EQ(ReadFile(a), ReadFile(b));
}

TEST(ProgramTest, RecordWritesEveryFrameFromFrameZero) {
  const std::string folder = kOutput + "/record";
  std::system(("rm -rf " + folder).c_str());
  ASSERT_EQ(Vespera("--headless --frames 3 --record " + folder).status, 0);
  for (int frame = 0; frame <= 3; ++frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    EXPECT_EQ(access((folder + name).c_str(), R_OK), 0) << name;
  }
  EXPECT_NE(access((folder + "/frame-000004.png").c_str(), R_OK), 0);
}

TEST(ProgramTest, WrongOptionsPrintOneLineAndTheUsageAndExitTwo) {
  const char* wrong[] = {"--bogus", "--frames", "--frames -3", "--frames 12x", "--seed -1",
                         "--scale 0", "--scale 17", "--resources /no/such/folder", "--headless=yes", "extra",
                         "--size 320", "--size 0x480", "--size 320x", "--size 320x480x2", "--size -320x480",
                         "--volume 1.5", "--volume -0.1", "--volume loud", "--launch-rate 3601", "--launch-rate nan",
                         "--screensaver=yes", "--sound=on", "--window-id 12ab", "--window-id 0", "--window-id 0x",
                         "--window-id -5", "--root=1", "--headless --root", "--headless --window-id 0x200004",
                         "--lit-sky=yes", "--sound-delay=1", "--finale-at", "--finale-at -1", "--finale-at soon",
                         "--finale-at 1e9", "--finale-at nan", "--finale-at inf", "--finale-at 5s",
                         "--shells", "--shells bogus", "--shells peony,,willow", "--shells ,", "--wind 90",
                         "--wind 90,101", "--wind 90,-1", "--wind ,",
                         "--quality 0.2", "--quality 2", "--quality high"};
  for (const char* args : wrong) {
    SCOPED_TRACE(args);
    const ProgramRun run = Vespera(args);
    EXPECT_EQ(run.status, 2);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.rfind("vespera: ", 0), 0u);
    EXPECT_NE(run.err.find("\nusage: vespera [options]\n"), std::string::npos);
    EXPECT_EQ(run.err.find("\nusage: "), run.err.find('\n')) << "one line, then the usage";
  }
}

TEST(ProgramTest, HelpAndVersionGoToStandardOutput) {
  ProgramRun run = Vespera("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: vespera [options]", 0), 0u);
  run = Vespera("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "vespera " VESPERA_VERSION "\n");
}

TEST(ProgramTest, NoDisplayIsOneClearLineAndExitOne) {
  const ProgramRun run = Vespera("--frames 1", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("no display"), std::string::npos);
}

TEST(ProgramTest, NoOpenGLESIsOneClearLineAndExitOne) {
  // No EGL vendor library: no GL ES context can be had.
  const ProgramRun run = Vespera("--headless --frames 1", "env __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_EQ(run.err.rfind("vespera: ", 0), 0u);
}

// A folder with some of the pictures and sounds is the resource folder: the missing
// ones are reported and the show goes on without them. A folder with none of them is
// no resource folder: one line naming it and --resources, status 1.
TEST(ProgramTest, AResourceFolderNeedsAnyOfThePicturesAndSounds) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // copied from the build's Resources/
    int status;
  };
  const Case cases[] = {{"none", {}, 1}, {"one-picture", {"Sprite.png"}, 0}, {"one-sound", {"my_launch.caf"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = UniqueOutputPath(std::string("resources-") + c.name);
    const std::string shot = folder + "/shot.png";
    mkdir(folder.c_str(), 0755);
    for (const std::string& file : c.files)
      ASSERT_EQ(std::system(("cp " VESPERA_RESOURCES_DIR "/" + file + " " + folder).c_str()), 0);
    const ProgramRun run = Vespera("--headless --frames 5 --resources " + folder + " --screenshot " + shot);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(Screenshot(shot).width, 320);
    } else {
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_NE(run.err.find("vespera: no pictures or sounds found in " + folder + ";"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("--resources"), std::string::npos);
      EXPECT_NE(access(shot.c_str(), F_OK), 0);
    }
    std::system(("rm -rf " + folder).c_str());
  }
}

// A program copied away from its build looks next to itself, in the install prefix
// and in $XDG_DATA_DIRS: it runs with the pictures it finds in a data folder, and
// with none anywhere it names every place it looked in and exits 1.
TEST(ProgramTest, AProgramCopiedAwayFindsItsPicturesInTheDataFoldersOrSaysWhereItLooked) {
  if (access(VESPERA_DATA_DIR, F_OK) == 0) GTEST_SKIP() << "this machine has an installed " VESPERA_DATA_DIR;
  const std::string away = UniqueOutputPath("away"), data = away + "/data";
  ASSERT_EQ(std::system(("mkdir -p " + away + "/bin " + data + " && cp " VESPERA_BINARY " " + away + "/bin/").c_str()), 0);
  const std::string program = away + "/bin/vespera", shot = away + "/shot.png";

  ProgramRun run = VesperaAt(program, "--headless --frames 2", "XDG_DATA_DIRS=" + data + ":" + away + "/more");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  const std::string expected = "vespera: no pictures or sounds found in " + away + "/bin/Resources, " + away +
                               "/share/vespera, " VESPERA_DATA_DIR ", " + data + "/vespera, " + away +
                               "/more/vespera; name their folder with --resources DIR\n";
  EXPECT_EQ(run.err, expected);

  ASSERT_EQ(std::system(("cp -r " VESPERA_RESOURCES_DIR " " + data + "/vespera").c_str()), 0);
  run = VesperaAt(program, "--headless --frames 2 --screenshot " + shot, "XDG_DATA_DIRS=" + away + "/more:" + data);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ShowsTheHelpPicture(Screenshot(shot)));
  std::system(("rm -rf " + away).c_str());
}

// No sound device: one line on standard error, once, before anything of ours (the
// sound library's own log lines, "AL lib: ...", come while it tries the device), and
// the show runs (silent) to its end. Headless, only --sound asks for a device.
TEST(ProgramTest, NoSoundDeviceIsOneLineFirstAndTheShowRunsSilent) {
  const std::string config = UniqueOutputPath("no-device.conf");
  WriteFile(config, "drivers=wave\n[wave]\nfile=/nonexistent/folder/out.wav\n");
  const std::string cases[] = {"ALSOFT_DRIVERS=no_such_backend", "ALSOFT_DRIVERS= ALSOFT_CONF=" + config};
  for (const std::string& env : cases) {
    SCOPED_TRACE(env);
    const std::string shot = UniqueOutputPath("silent.png");
    const ProgramRun run = Vespera("--headless --sound --frames 30 --screenshot " + shot, env);
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.err);
    std::vector<std::string> ours;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("AL lib: ", 0) != 0) ours.push_back(line);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours[0], "vespera: no sound device; the show runs silent");
    EXPECT_EQ(std::count(ours.begin(), ours.end(), ours[0]), 1);
    EXPECT_NE(run.out.find("Error"), std::string::npos) << "the sound engine's own messages stay";
    EXPECT_EQ(Screenshot(shot).width, 320);
  }
}

TEST(ProgramTest, AnInstalledProgramFindsItsPictures) {
  const std::string prefix = UniqueOutputPath("install");
  const std::string install = std::string(VESPERA_CMAKE) + " --install " VESPERA_BUILD_DIR " --prefix " + prefix +
                              " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  EXPECT_EQ(access((prefix + "/share/vespera/help.png").c_str(), R_OK), 0);
  // Run from elsewhere, the installed program draws the help picture.
  const std::string shot = prefix + "/shot.png";
  const std::string run = "cd / && " + kSanitizerEnvironment + "ALSOFT_DRIVERS=null " + prefix + "/bin/vespera --headless --frames 2 --screenshot " +
                          shot + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_TRUE(ShowsTheHelpPicture(Screenshot(shot)));
  std::system(("rm -rf " + prefix).c_str());
}

// --- The window, under Xvfb ------------------------------------------------------

TEST(ProgramTest, WindowShowsTheShowUnderXvfb) {
  if (!XvfbScreen::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  // A 800 x 1000 screen fits a 2x window: 640 x 960, centred.
  // A settings file of its own: the user's time of day would tint the backdrop.
  const std::string command = "DISPLAY=" + screen.display() + " XDG_CONFIG_HOME=" + UniqueOutputPath("config") + " " +
                              std::string(VESPERA_BINARY) +
                              " --resources " VESPERA_TEST_DATA "/white --frames 600 >" + kOutput + "/window.log 2>&1";
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait for the backdrop, white under the tint of time of day 9, in the lower middle.
  bool seen = false;
  int rgb[3] = {0, 0, 0};
  for (int i = 0; i < 100 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = screen.Pixel(400, 800, rgb) && std::abs(rgb[0] - 51) <= 2 && std::abs(rgb[2] - 102) <= 2;
  }
  EXPECT_TRUE(seen) << "screen pixel " << rgb[0] << "," << rgb[1] << "," << rgb[2];
  // Beside the 640-pixel window the screen stays black; the window's top is sky.
  int outside[3];
  ASSERT_TRUE(screen.Pixel(40, 800, outside));
  EXPECT_EQ(outside[0] + outside[1] + outside[2], 0);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

namespace {

// How far two pictures of one size are apart: differing pixels and the largest
// difference of a colour channel.
struct Difference {
  long pixels = 0;
  int largest = 0;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int most = 0;
    for (size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(a[i + c] - b[i + c]));
    d.pixels += most > 0;
    d.largest = std::max(d.largest, most);
  }
  return d;
}

// The window's frames are the headless ones but for Mesa's window rasterization:
// the view draws straight into the window, whose rows Mesa keeps the other way up
// from a framebuffer object's, so a few sprite pixels round a level or two apart.
// Anything else (a flipped or shifted picture, a GL state that present leaks into
// the next frame, a wrong size) moves far more pixels by far more.
TEST(ProgramTest, WindowFramesEqualTheHeadlessFramesButForAFewRoundedPixels) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  XvfbScreen screen("1000x1000");
  ASSERT_TRUE(screen.ok());
  struct Case {
    const char* name;
    std::string script;
    std::string args;
  };
  const std::string busy = ReadFile(std::string(VESPERA_TEST_DATA) + "/../../bench/busy-show.script");
  const Case cases[] = {
      {"the first frame", "", "--seed 3 --frames 0 --scale 1"},
      {"the help picture fading", "", "--seed 3 --frames 90 --scale 1"},
      {"busy, 2x", busy, "--seed 3 --frames 150 --scale 2"},
      {"busy at noon, lit sky", busy + "1 key t\n", "--seed 13 --frames 200 --scale 2 --lit-sky"},
      {"busy in the morning, wide", busy + "1 key t\n2 key t\n", "--seed 9 --frames 200 --size 900x400"},
      {"busy, tall", busy, "--seed 9 --frames 200 --size 360x900"},
      {"letterboxed after a resize", "1 tap 120 200\n20 resize 400 450\n40 tap 200 300\n",
       "--seed 3 --frames 80 --scale 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = UniqueOutputPath("window.script");
    WriteFile(script, c.script);
    const std::string common = " --fixed-step --script " + script + " " + c.args;
    const std::string windowShot = UniqueOutputPath("window.png"), headlessShot = UniqueOutputPath("headless.png");
    const ProgramRun window = Vespera(common + " --screenshot " + windowShot, "DISPLAY=" + screen.display() + " ");
    const ProgramRun headless = Vespera(common + " --headless --screenshot " + headlessShot);
    ASSERT_EQ(window.status, 0) << window.err;
    ASSERT_EQ(headless.status, 0) << headless.err;
    const Platform::Image a = Screenshot(windowShot), b = Screenshot(headlessShot);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const Difference d = Compare(a.pixels, b.pixels);
    EXPECT_LE(d.largest, 2);
    EXPECT_LE(d.pixels, static_cast<long>(a.width) * a.height / 2000) << d.pixels << " pixels differ";
  }
}

// What the window shows on the screen is, pixel for pixel, a frame the run recorded:
// the recording reads the very picture that the swap hands to the X server. The
// screen is read while frames go on, so a read may catch a frame half shown: most
// reads, not all, must find their frame.
// Runs the show on `screen` with `options` (360 frames recorded) and reads the screen's
// region x, y, w x h five times while it runs: each read must be a recorded frame.
// The screen is read from the server's framebuffer file while the server may be
// writing a frame into it: a read may show the rows of one frame above those of the
// next (under load, as in a sanitizer build, every read may). Each read must be a
// recorded frame, or two consecutive ones row by row: any shift, flip or change of
// colour, or a part of the picture left from an older frame, shows in some row.
void ExpectScreenReadsAreRecordedFrames(XvfbScreen& screen, const std::string& options, int x, int y, int w, int h) {
  const std::string folder = UniqueOutputPath("shown"), trace = UniqueOutputPath("shown.trace");
  const std::string command = "DISPLAY=" + screen.display() + " " + kSanitizerEnvironment + "ALSOFT_DRIVERS=null " +
                              VESPERA_BINARY + " --frames 360 " + options + " --record " + folder + " --trace " +
                              trace + " >/dev/null 2>&1";
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Read once it has drawn a second's frames (a loaded machine or a sanitizer build
  // starts slowly). Until the run ends, the frames wait under temporary names beside
  // their own.
  const auto drawnASecond = [&] {
    const std::vector<std::string> names = FolderNames(folder);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.find("frame-000060.png") != std::string::npos; });
  };
  for (int waited = 0; waited < 300 && !drawnASecond(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int row = w * 4;
  std::vector<std::vector<uint8_t>> shown(5);
  for (std::vector<uint8_t>& picture : shown) {
    EXPECT_TRUE(screen.Region(x, y, w, h, &picture));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Per read, which of its rows the previous frame had.
  std::vector<std::vector<bool>> previousRows(shown.size(), std::vector<bool>(h, false));
  std::vector<bool> explained(shown.size(), false);
  for (long frame = 0; frame <= 360; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06ld.png", frame);
    const Platform::Image recorded = Screenshot(folder + name);
    if (recorded.pixels.size() != static_cast<size_t>(row) * h) continue;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].size() != recorded.pixels.size()) continue;
      bool mixed = true;
      for (int r = 0; r < h; ++r) {
        const bool same = std::memcmp(shown[i].data() + r * row, recorded.pixels.data() + r * row, row) == 0;
        mixed = mixed && (same || previousRows[i][r]);
        previousRows[i][r] = same;
      }
      explained[i] = explained[i] || mixed;
    }
  }
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(explained[i]) << "screen read " << i << " is no recorded frame";
  std::system(("rm -rf " + folder).c_str());
}

TEST(ProgramTest, TheScreenShowsExactlyTheFramesTheWindowRecords) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  // Active from the start whatever the focus does under a bare Xvfb.
  const std::string script = UniqueOutputPath("shown.script");
  WriteFile(script, "1 activate\n" + ReadFile(std::string(VESPERA_TEST_DATA) + "/../../bench/busy-show.script"));
  // A 320 x 480 window, centred on the 800 x 1000 screen.
  ExpectScreenReadsAreRecordedFrames(screen, "--seed 5 --scale 1 --script " + script, 240, 260, 320, 480);
}

// The root window is shown from a read-back of only what changed since the frame
// before: it still shows whole frames.
TEST(ProgramTest, TheRootWindowShowsExactlyTheFramesTheScreensaverRecords) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  XvfbScreen screen("640x480");
  ASSERT_TRUE(screen.ok());
  ExpectScreenReadsAreRecordedFrames(screen, "--root --seed 5 --launch-rate 150", 0, 0, 640, 480);
}

}  // namespace
