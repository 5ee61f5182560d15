// The program's window under Xvfb: the size it chooses for the screen, and what
// minimising, restoring and losing the keyboard focus do to the frame rate.
#include "Platform/Image.h"
#include "ProgramRunner.h"
#include "XvfbScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Output of a shell command, trailing newline dropped.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int Count(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(WindowTest, TheWindowFitsTheScreenAtAWholeOrHalfScaleOrTakesTheSizeAsked) {
  if (!XvfbScreen::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  XvfbScreen screen("1366x768");  // a laptop's screen: 768 / 480 = 1.6
  ASSERT_TRUE(screen.ok());
  struct Case {
    const char* args;
    int width, height;
    bool notice;
  };
  const Case cases[] = {
      {"", 480, 720, false},  // scale 1.5, the largest whole or half that fits
      {"--scale 1", 320, 480, false},
      {"--scale 3", 480, 720, true},  // too large for the screen: reduced, and said so
      {"--size 1000x300", 1000, 300, false},
      {"--scale 3 --size 200x200", 200, 200, false},  // the size overrides the scale
      {"--size 2000x1000", 1366, 683, true},  // too large: reduced, its shape kept, and said so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string shot = UniqueOutputPath("window.png");
    std::remove(shot.c_str());
    const ProgramRun run = Vespera(std::string("--frames 10 --screenshot ") + shot + " " + c.args,
                                   "DISPLAY=" + screen.display());
    ASSERT_EQ(run.status, 0) << run.err;
    const Platform::Image image = Screenshot(shot);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(Count(run.err, "\n"), c.notice ? 1 : 0) << run.err;
    if (c.notice) {
      EXPECT_NE(run.err.find(c.width == 1366 ? "--size 2000x1000 does not fit the screen; using 1366x683"
                                             : "--scale 3 does not fit the screen; using 1.5"),
                std::string::npos);
    }
  }
}

// Seconds on the show's clock (since 2001-01-01 UTC), which window runs trace.
double ShowClockNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() - 978307200.0;
}

// The median of the frames' dTime whose newTime lies in (from, to).
double MedianFrameTime(const std::vector<std::string>& trace, double from, double to) {
  std::vector<double> times;
  for (const std::string& line : trace) {
    const double t = Number(line, "newTime");
    if (t > from && t < to) times.push_back(Number(line, "dTime"));
  }
  if (times.empty()) return -1;
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

TEST(WindowTest, MinimisedItResignsAndRestoredItComesBackButFocusChangesNothing) {
  if (!XvfbScreen::Installed() || access("/usr/bin/twm", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb, twm and xdotool";
  XvfbScreen screen("1024x768", /*windowManager=*/true);
  ASSERT_TRUE(screen.ok());
  const std::string display = "DISPLAY=" + screen.display() + " ";
  const std::string trace = UniqueOutputPath("focus.trace"), log = UniqueOutputPath("focus.log");
  const pid_t show = fork();
  if (show == 0) {
    const std::string command = kSanitizerEnvironment + display + "ALSOFT_DRIVERS=null exec " VESPERA_BINARY
                                " --trace " + trace + " 2>" + log + " >/dev/null";
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string window = Shell(display + "timeout 10 xdotool search --sync --onlyvisible --name '^Vespera$' | head -1");
  ASSERT_FALSE(window.empty());
  const pid_t other = fork();
  if (other == 0) {
    execl("/bin/sh", "sh", "-c", (display + "exec xlogo -geometry 100x100+0+0").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string logo = Shell(display + "timeout 10 xdotool search --sync --onlyvisible --class xlogo | head -1");
  ASSERT_FALSE(logo.empty());

  // 1. The keyboard focus goes to another window: the show keeps its pace.
  Shell(display + "xdotool windowfocus --sync " + logo);
  const double focusLost = ShowClockNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // 2. Minimised: one frame every 0.2 s.
  const double minimised = ShowClockNow();
  Shell(display + "xdotool windowminimize --sync " + window);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  // 3. Restored: full pace again.
  const double restored = ShowClockNow();
  Shell(display + "xdotool windowmap --sync " + window);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double end = ShowClockNow();

  kill(show, SIGTERM);
  waitpid(show, nullptr, 0);
  kill(other, SIGTERM);
  waitpid(other, nullptr, 0);
  std::vector<std::string> lines;
  const std::string text = ReadFile(trace);
  for (size_t start = 0, stop; (stop = text.find('\n', start)) != std::string::npos; start = stop + 1)
    lines.push_back(text.substr(start, stop - start));

  // A busy machine may stretch the frames of 1/60 s; nowhere near the 0.2 s of an
  // inactive show.
  EXPECT_LT(MedianFrameTime(lines, focusLost + 0.3, minimised), 0.1);
  EXPECT_NEAR(MedianFrameTime(lines, minimised + 0.6, restored), 0.2, 0.02);
  EXPECT_LT(MedianFrameTime(lines, restored + 0.6, end), 0.1);
  const std::string err = ReadFile(log);
  EXPECT_EQ(Count(err, "applicationWillResignActive:"), 1) << err;
  EXPECT_EQ(Count(err, "applicationDidBecomeActive:"), 1) << err;
  EXPECT_LT(err.find("applicationWillResignActive:"), err.find("applicationDidBecomeActive:"));
}

}  // namespace

namespace {

// --- Screensaver targets: X windows of someone else's -----------------------------

pid_t Spawn(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// SIGTERM, then the exit status (128 + signal when killed by one).
int Terminate(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits up to ten seconds for the screen's pixel to show the backdrop's tint (time of
// day 9 over the white test backdrop).
bool ShowsBackdrop(const XvfbScreen& screen, int x, int y) {
  int rgb[3] = {0, 0, 0};
  for (int i = 0; i < 100; ++i) {
    if (screen.Pixel(x, y, rgb) && std::abs(rgb[0] - 51) <= 2 && std::abs(rgb[1] - 51) <= 2 &&
        std::abs(rgb[2] - 102) <= 2)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

const std::string kShowInWindow =
    kSanitizerEnvironment + "ALSOFT_DRIVERS=null " VESPERA_BINARY " --resources " VESPERA_TEST_DATA "/white ";

TEST(ScreensaverWindowTest, RootDrawsOnTheWholeScreen) {
  if (!XvfbScreen::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  // At a lower quality the present scales the scene up into the screen's whole size.
  for (const char* quality : {"", "--quality 0.5 ", "--quality 0.3 "}) {
    SCOPED_TRACE(quality);
    XvfbScreen screen("640x480");  // a new one each time: none of the last run's picture
    ASSERT_TRUE(screen.ok());
    const pid_t show =
        Spawn("env DISPLAY=" + screen.display() + " " + kShowInWindow + quality + "--root 2>/dev/null");
    // The scene from edge to edge of a 4:3 screen: the backdrop along the bottom row.
    for (int x : {2, 320, 637}) EXPECT_TRUE(ShowsBackdrop(screen, x, 470)) << x;
    for (int x : {0, 639}) EXPECT_TRUE(ShowsBackdrop(screen, x, 479)) << x;  // the very corners
    EXPECT_EQ(Terminate(show), 0);
  }
}

TEST(ScreensaverWindowTest, WindowIdAndTheDaemonsVariableDrawIntoThatWindowAndFollowItsSize) {
  if (!XvfbScreen::Installed() || access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xlogo", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb, xdotool and xlogo";
  XvfbScreen screen("640x480");
  ASSERT_TRUE(screen.ok());
  const std::string display = "DISPLAY=" + screen.display() + " ";
  // A window of someone else's: xlogo's drawing area (a child of its top-level window)
  // at 50, 50 on a screen with no window manager.
  const pid_t logo = Spawn("env " + display + "xlogo -geometry 300x200+50+50 2>/dev/null");
  const std::string top = Shell(display + "timeout 10 xdotool search --sync --onlyvisible --class xlogo | head -1");
  ASSERT_FALSE(top.empty());
  const std::string area = Shell(display + "xwininfo -children -id " + top + " | awk '/^ +0x/ {print $1; exit}'");
  ASSERT_FALSE(area.empty());

  for (bool byVariable : {false, true}) {
    SCOPED_TRACE(byVariable ? "XSCREENSAVER_WINDOW" : "--window-id");
    Shell(display + "xdotool windowsize --sync " + top + " 300 200");
    const std::string target = byVariable ? "env XSCREENSAVER_WINDOW=" + area + " " + display + kShowInWindow
                                          : "env " + display + kShowInWindow + "--window-id " + area;
    const pid_t show = Spawn(target + " 2>/dev/null");
    EXPECT_TRUE(ShowsBackdrop(screen, 52, 245));   // the window's bottom-left corner
    EXPECT_TRUE(ShowsBackdrop(screen, 347, 245));  // and its bottom-right one
    // Its owner makes it larger: the scene follows to the new corner.
    Shell(display + "xdotool windowsize --sync " + top + " 500 300");
    EXPECT_TRUE(ShowsBackdrop(screen, 547, 345));
    EXPECT_EQ(Terminate(show), 0);
  }
  Terminate(logo);
}

TEST(ScreensaverWindowTest, AWindowThatDoesNotExistIsOneLineAndStatusOne) {
  if (!XvfbScreen::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  XvfbScreen screen("640x480");
  ASSERT_TRUE(screen.ok());
  for (const char* how : {"--window-id 0x7fffff0", "--window-id 134217712"}) {
    SCOPED_TRACE(how);
    const ProgramRun run = Vespera(std::string(how) + " --frames 5", "DISPLAY=" + screen.display());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vespera: no X window 0x7fffff0 to draw in\n");
  }
  const ProgramRun run = Vespera("--frames 5", "XSCREENSAVER_WINDOW=0x7fffff0 DISPLAY=" + screen.display());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vespera: no X window 0x7fffff0 to draw in\n");
}

// The status of a process that should end by itself within `seconds`; -1 when it did
// not (it is then ended).
int StatusWithin(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 10; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The program under test (see ProgramUnderTest) over the white test backdrop.
std::string ProgramInWindow() {
  return kSanitizerEnvironment + "ALSOFT_DRIVERS=null " + ProgramUnderTest() + " --resources " VESPERA_TEST_DATA "/white ";
}

TEST(ScreensaverWindowTest, ATargetThatGoesAwayEndsTheRunSilentlyWithStatusZero) {
  if (!XvfbScreen::Installed() || access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xlogo", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb, xdotool and xlogo";
  XvfbScreen screen("640x480");
  ASSERT_TRUE(screen.ok());
  const std::string display = "DISPLAY=" + screen.display() + " ";
  // How the show is told of the window (ID): --root takes the daemon's window as the
  // virtual root.
  const std::pair<const char*, const char*> cases[] = {
      {"", "--window-id ID"},
      {"XSCREENSAVER_WINDOW=ID", ""},
      {"XSCREENSAVER_WINDOW=ID", "--root"},
  };
  auto withId = [](std::string text, const std::string& id) {
    if (const size_t at = text.find("ID"); at != std::string::npos) text.replace(at, 2, id);
    return text;
  };
  for (const auto& [variable, option] : cases) {
    SCOPED_TRACE(std::string(variable) + " " + option);
    const pid_t logo = Spawn("env " + display + "xlogo -geometry 300x200+50+50 2>/dev/null");
    const std::string top = Shell(display + "timeout 10 xdotool search --sync --onlyvisible --class xlogo | head -1");
    ASSERT_FALSE(top.empty());
    const std::string area = Shell(display + "xwininfo -children -id " + top + " | awk '/^ +0x/ {print $1; exit}'");
    ASSERT_FALSE(area.empty());
    const std::string log = UniqueOutputPath("gone.log");
    const pid_t show = Spawn("env " + withId(variable, area) + " " + display + ProgramInWindow() + withId(option, area) +
                             " 2>" + log + " >/dev/null");
    EXPECT_TRUE(ShowsBackdrop(screen, 52, 245));  // drawing into xlogo's area
    Terminate(logo);                              // and its windows go with it
    EXPECT_EQ(StatusWithin(show, 20), 0);
    EXPECT_EQ(ReadFile(log), "");
  }
}

TEST(WindowTest, FullscreenFillsTheScreenWithOrWithoutAWindowManager) {
  if (!XvfbScreen::Installed() || access("/usr/bin/twm", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb, twm and xdotool";
  for (bool manager : {false, true}) {
    for (bool byKey : {false, true}) {
      SCOPED_TRACE(std::string(manager ? "twm" : "no window manager") + (byKey ? ", F11" : ", --fullscreen"));
      XvfbScreen screen("1024x768", manager);
      ASSERT_TRUE(screen.ok());
      const std::string display = "DISPLAY=" + screen.display() + " ";
      const pid_t show =
          Spawn("env " + display + ProgramInWindow() + (byKey ? "" : "--fullscreen") + " 2>/dev/null >/dev/null");
      const std::string window =
          Shell(display + "timeout 10 xdotool search --sync --onlyvisible --name '^Vespera$' | head -1");
      ASSERT_FALSE(window.empty());
      const std::string size =
          display + "xwininfo -id " + window + " | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h}'";
      auto sizeBecomes = [&](const std::string& wanted) {
        std::string now;
        for (int i = 0; i < 100 && (now = Shell(size)) != wanted; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return now;
      };
      const std::string windowed = byKey ? Shell(size) : "";
      // The key goes where the pointer is (no manager, or twm's focus that follows it).
      const std::string pressF11 = display + "xdotool mousemove --window " + window + " 40 40 sleep 0.3 key F11";
      if (byKey) Shell(pressF11);
      EXPECT_EQ(sizeBecomes("1024x768"), "1024x768");
      // The picture fills the screen: the backdrop along the whole bottom row.
      for (int x : {2, 512, 1021}) EXPECT_TRUE(ShowsBackdrop(screen, x, 760)) << x;
      if (byKey) {
        Shell(pressF11);
        EXPECT_EQ(sizeBecomes(windowed), windowed);
      }
      EXPECT_EQ(Terminate(show), 128 + SIGTERM);  // as any window run ends on a signal
    }
  }
}

// --- Under the real screensaver daemon --------------------------------------------

// The daemon refuses to run its programs as root: then it runs as a user of the tests'
// own ("" when this process is not root). False, with the reason, when none can be had.
bool UnprivilegedPrefix(std::string* prefix, std::string* reason) {
  prefix->clear();
  if (geteuid() != 0) return true;
  const char* user = "vespera-saver";
  if (Command(std::string("id -u ") + user + " || useradd --system --no-create-home --shell /usr/sbin/nologin " + user)
          .status != 0) {
    *reason = "cannot make an unprivileged user to run the daemon as";
    return false;
  }
  if (access("/usr/sbin/runuser", X_OK) != 0) {
    *reason = "no runuser to run the daemon as an unprivileged user";
    return false;
  }
  *prefix = std::string("/usr/sbin/runuser -u ") + user + " -- ";
  return true;
}

TEST(ScreensaverDaemonWindowTest, TheActivatedDaemonShowsTheRootCommandOnTheWholeScreen) {
  if (!XvfbScreen::Installed() || access("/usr/bin/xscreensaver", X_OK) != 0 ||
      access("/usr/bin/xscreensaver-command", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb and the xscreensaver daemon";
  std::string asUser, reason;
  if (!UnprivilegedPrefix(&asUser, &reason)) GTEST_SKIP() << reason;
  XvfbScreen screen("640x480");
  ASSERT_TRUE(screen.ok());
  // The daemon's settings in a home of its own: our command, the only one, at once
  // on activation, nothing to unlock.
  const std::string home = UniqueOutputPath("saver-home");
  ASSERT_EQ(Command("rm -rf " + home + " && mkdir -p " + home).status, 0);
  WriteFile(home + "/.xscreensaver",
            "mode: one\nselected: 0\ntimeout: 1:00:00\ncycle: 0:00:00\nlock: False\nfade: False\nunfade: False\n"
            "splash: False\ndpmsEnabled: False\ngrabDesktopImages: False\nnice: 0\n"
            "programs: GL: " + ProgramUnderTest() + " --resources " VESPERA_TEST_DATA "/white --root \\n\n");
  if (!asUser.empty()) {
    ASSERT_EQ(Command("chown -R vespera-saver " + home).status, 0);
  }
  const std::string environment =
      "env HOME=" + home + " DISPLAY=" + screen.display() + " ALSOFT_DRIVERS=null " + kSanitizerEnvironment;
  const std::string log = UniqueOutputPath("saver.log");
  const std::string startDaemon = asUser + environment + "xscreensaver -no-splash -verbose 2>>" + log + " >&2";
  // On a loaded machine the daemon now and then gives up at its own start, silently
  // with status 1, before it looks at the input devices or runs any program (1 start
  // in 5 with two busy loops on two cores); then it is started again.
  pid_t daemon = Spawn(startDaemon);
  int starts = 1;
  bool activated = false;
  ProgramRun asked;
  for (int i = 0; i < 80 && !activated; ++i) {
    asked = Command(asUser + environment + "xscreensaver-command -activate");
    activated = asked.status == 0;
    if (activated) break;
    if (starts < 5 && waitpid(daemon, nullptr, WNOHANG) == daemon) {
      daemon = Spawn(startDaemon);
      ++starts;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(activated) << "the daemon started " << starts << " times\n" << asked.out << asked.err << ReadFile(log);
  // The daemon's window covers the screen: the picture is in it, edge to edge.
  for (int x : {2, 320, 637}) EXPECT_TRUE(ShowsBackdrop(screen, x, 470)) << x << "\n" << ReadFile(log);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(screen.Region(0, 0, 640, 480, &rgba));
  double sum = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
  EXPECT_GT(sum / (640.0 * 480 * 3), 10.0);
  Command(asUser + environment + "timeout 10 xscreensaver-command -exit");
  if (StatusWithin(daemon, 10) < 0) ADD_FAILURE() << "the daemon did not exit";
}

}  // namespace
