// A virtual X screen for window tests: Xvfb of a given size on a free display,
// optionally with a small window manager (twm) so that windows can be minimised.
// Xvfb keeps its screen in an XWD file (-fbdir), which the tests read pixels from.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class XvfbScreen {
 public:
  explicit XvfbScreen(const std::string& size = "800x1000", bool windowManager = false);
  ~XvfbScreen();
  XvfbScreen(const XvfbScreen&) = delete;
  XvfbScreen& operator=(const XvfbScreen&) = delete;

  static bool Installed();
  bool ok() const;
  std::string display() const { return ":" + std::to_string(display_); }

  // The screen's pixel at (x, y) as r, g, b.
  bool Pixel(int x, int y, int rgb[3]) const;
  // The screen's width x height pixels from (x, y) as RGBA (alpha 255), top row first.
  bool Region(int x, int y, int width, int height, std::vector<uint8_t>* rgba) const;

 private:
  std::string dir_;
  int display_ = 0;
  pid_t pid_ = -1;
  pid_t windowManager_ = -1;
};
