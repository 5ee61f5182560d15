/*
 * Times a run from a single steady-clock start taken in the constructor and reports it as text on
 * the given stream. Whether the stream is a terminal is asked once, there, and steers the rest: a
 * terminal gets a line that update() redraws and finish() or stop() ends, while another kind of
 * stream hears nothing before finish().
 */
#include "Run/Progress.h"

#include <unistd.h>

#include <algorithm>

namespace Harness {
namespace {

constexpr int kBarWidth = 24;
constexpr double kRedrawSeconds = 0.2;

// Rounds to the nearest second and has no hours: 89.6 gives "1:30", 3600 gives "60:00".
std::string MinutesAndSeconds(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

Progress::Progress(std::string what, long total, FILE* out)
    : what_(std::move(what)), total_(total), out_(out), terminal_(isatty(fileno(out)) == 1),
      start_(std::chrono::steady_clock::now()) {}

double Progress::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Progress::barText(long done, double seconds) const {
  const double fps = seconds > 0 ? done / seconds : 0;
  char text[160];
  if (total_ <= 0) {  // the show ends by itself: no end to count down to
    std::snprintf(text, sizeof text, "vespera: %s %ld frames, %.0f fps, until the sky is empty", what_.c_str(), done,
                  fps);
    return text;
  }
  // Clamped because `done` may pass the total, and a negative count of spaces below would become a
  // huge string size. 50 of 200 frames gives 0.25: 6 marks and 18 spaces.
  const double part = std::clamp(double(done) / double(total_), 0.0, 1.0);
  const int filled = static_cast<int>(part * kBarWidth);
  const std::string left = fps > 0 ? MinutesAndSeconds((total_ - done) / fps) : "?";
  std::snprintf(text, sizeof text, "vespera: %s [%s%s] %ld/%ld %3.0f%% %.0f fps, %s left", what_.c_str(),
                std::string(filled, '#').c_str(), std::string(kBarWidth - filled, ' ').c_str(), done, total_,
                part * 100, fps, left.c_str());
  return text;
}

void Progress::update(long done) {
  if (!terminal_) return;
  const double now = elapsed();
  // The first call draws at once, since lastDrawn_ starts at -1.
  if (lastDrawn_ >= 0 && now - lastDrawn_ < kRedrawSeconds) return;
  lastDrawn_ = now;
  std::fprintf(out_, "\r%s\033[K", barText(done, now).c_str());
  std::fflush(out_);
}

void Progress::finish(long done) {
  const double seconds = elapsed();
  if (terminal_) {
    std::fprintf(out_, "\r%s\033[K\n", barText(done, seconds).c_str());
    return;
  }
  std::fprintf(out_, "vespera: %s: %ld frame%s in %.1f s (%.0f fps)\n", what_.c_str(), done,
               done == 1 ? "" : "s", seconds, seconds > 0 ? done / seconds : 0.0);
}

void Progress::stop() {
  if (terminal_ && lastDrawn_ >= 0) std::fputc('\n', out_);
  lastDrawn_ = -1;
}

}  // namespace Harness
