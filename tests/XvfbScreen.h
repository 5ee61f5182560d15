// A private X server for window tests: Xvfb on the first free display from :91, its
// screen kept in an XWD file that the test reads pixels from.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbScreen {
 public:
  XvfbScreen();
  ~XvfbScreen();
  XvfbScreen(const XvfbScreen&) = delete;
  XvfbScreen& operator=(const XvfbScreen&) = delete;

  bool ok() const;
  std::string display() const { return ":" + std::to_string(display_); }

  // The screen's pixel at (x, y) as r, g, b.
  bool Pixel(int x, int y, int rgb[3]) const;

 private:
  std::string dir_;
  int display_ = 0;
  pid_t pid_ = -1;
};
