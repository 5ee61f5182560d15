/*
 * Runs a private Xvfb server for a test and reads its screen without being an X client. The
 * constructor starts the server with -fbdir, so the framebuffer lives as an xwd file in a
 * directory of this process's own; the appearance of that file also serves as the sign that the
 * server is up. Pixel and Region parse the file afresh on each call, and the destructor ends the
 * processes before removing the directory.
 */
#include "XvfbScreen.h"

#include "ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

// Runs argv[0] found on the PATH with standard error silenced; -1 when it cannot start.
pid_t SpawnQuiet(const char* const* argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The guard matters: kill with 0 would signal this process's whole group, and with -1 every
// process it may signal. The wait reaps the child, so it is gone on return.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

bool XvfbScreen::Installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

XvfbScreen::XvfbScreen(const std::string& size, bool windowManager) {
  // The screen's file is this process's own: tests run side by side.
  dir_ = UniqueOutputPath("xvfb");
  std::system(("rm -rf " + dir_ + " && mkdir -p " + dir_).c_str());
  for (display_ = 91; display_ < 160; ++display_) {
    const std::string lock = "/tmp/.X" + std::to_string(display_) + "-lock";
    if (access(lock.c_str(), F_OK) == 0) continue;
    const std::string displayName = ":" + std::to_string(display_), screen = size + "x24";
    const char* argv[] = {"Xvfb", displayName.c_str(), "-screen", "0", screen.c_str(), "-fbdir", dir_.c_str(),
                          "-nolisten", "tcp", nullptr};
    pid_ = SpawnQuiet(argv);
    if (pid_ <= 0) return;
    // A test beside this one may have taken the same free number first: then this
    // server exits, and the next number is tried.
    bool exited = false;
    // Waits up to 5 s (100 times 50 ms) for the framebuffer file, ending early if the server
    // exits.
    for (int i = 0; i < 100 && !exited && access((dir_ + "/Xvfb_screen0").c_str(), R_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      exited = waitpid(pid_, nullptr, WNOHANG) == pid_;
    }
    // The waitpid above has already reaped this server, so its pid is dropped lest the destructor
    // signal an unrelated process that reuses it.
    if (exited) {
      pid_ = -1;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    break;
  }
  if (!windowManager || !ok()) return;
  // Windows go where they ask to be, without waiting for a click to place them; the
  // one font Xvfb has for certain.
  const std::string rc = dir_ + "/twmrc";
  WriteFile(rc,
            "RandomPlacement\nUsePPosition \"on\"\nTitleFont \"fixed\"\nResizeFont \"fixed\"\n"
            "MenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n");
  const std::string displayVariable = "DISPLAY=" + display();
  const char* argv[] = {"env", displayVariable.c_str(), "twm", "-f", rc.c_str(), nullptr};
  // env replaces itself with twm, so this pid is the window manager's own and Stop reaches it.
  windowManager_ = SpawnQuiet(argv);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

XvfbScreen::~XvfbScreen() {
  Stop(windowManager_);
  Stop(pid_);
  std::system(("rm -rf " + dir_).c_str());
}

bool XvfbScreen::ok() const { return pid_ > 0 && access((dir_ + "/Xvfb_screen0").c_str(), R_OK) == 0; }

bool XvfbScreen::Pixel(int x, int y, int rgb[3]) const {
  std::vector<uint8_t> rgba;
  if (!Region(x, y, 1, 1, &rgba)) return false;
  std::copy_n(rgba.begin(), 3, rgb);
  return true;
}

bool XvfbScreen::Region(int x, int y, int width, int height, std::vector<uint8_t>* rgba) const {
  const std::string xwd = ReadFile(dir_ + "/Xvfb_screen0");
  if (xwd.size() < 100 || x < 0 || y < 0 || width <= 0 || height <= 0) return false;
  // The xwd header is a row of 32-bit big-endian words; index counts words, not bytes.
  auto field = [&](int index) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(xwd.data()) + index * 4;
    return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  // The pixels follow the header and a colour table of 12 bytes an entry. With 2560 bytes a line,
  // pixel (2, 470) lies 470 * 2560 + 2 * 4 = 1203208 bytes after start.
  const size_t headerSize = field(0), bytesPerLine = field(12), colours = field(19), screenWidth = field(4);
  const size_t start = headerSize + colours * 12;
  if (static_cast<size_t>(x + width) > screenWidth || start + (y + height) * bytesPerLine > xwd.size()) return false;
  rgba->resize(static_cast<size_t>(width) * height * 4);
  uint8_t* out = rgba->data();
  for (int row = y; row < y + height; ++row) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(xwd.data()) + start + row * bytesPerLine + x * 4;
    for (int i = 0; i < width; ++i, p += 4, out += 4) {
      out[0] = p[2];  // little-endian 0x00RRGGBB
      out[1] = p[1];
      out[2] = p[0];
      out[3] = 255;
    }
  }
  return true;
}
