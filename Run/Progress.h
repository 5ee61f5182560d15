// Progress of a long run (a video export) on standard error: on a terminal a
// one-line bar redrawn in place (frames done, percent, frames a second, time left);
// otherwise nothing until one line at the end.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace Harness {

class Progress {
 public:
  // `what` names the result ("show.mp4"); `total` frames make the whole (0 or less: not
  // known, the run ends by itself). The bar fits in `columns` (0: the terminal's width,
  // 80 when it tells none).
  Progress(std::string what, long total, FILE* out = stderr, int columns = 0);

  // `done` frames are finished; redraws a few times a second at most.
  void update(long done);
  // The run ended with `done` frames: the last bar and a newline, or the one line.
  void finish(long done);
  // The run failed: ends a bar in progress so that the reason gets its own line.
  void stop();

  // The bar's text for `done` frames after `seconds` (no carriage return), short of the
  // last column: a longer name loses its beginning, never the figures.
  std::string barText(long done, double seconds) const;

 private:
  double elapsed() const;
  int columns() const;
  // What follows the name: the bar and its figures, or the count of an endless show.
  std::string figures(long done, double fps, const std::string& left) const;

  std::string what_;
  long total_;
  FILE* out_;
  bool terminal_;
  int columns_;
  std::chrono::steady_clock::time_point start_;
  double lastDrawn_ = -1;  // -1: no bar on the line
};

}  // namespace Harness
