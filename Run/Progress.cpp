#include "Run/Progress.h"

#include <sys/ioctl.h>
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

// Columns a UTF-8 text takes, one a character.
size_t Width(const std::string& text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// `name` in at most `room` columns: its end, after "...", when it is longer.
std::string Shortened(const std::string& name, size_t room) {
  if (Width(name) <= room) return name;
  if (room <= 3) return "";
  size_t start = name.size(), kept = 0;
  while (start > 0 && kept < room - 3)
    if ((name[--start] & 0xC0) != 0x80) ++kept;
  return "..." + name.substr(start);
}

}  // namespace

Progress::Progress(std::string what, long total, FILE* out, int columns)
    : what_(std::move(what)), total_(total), out_(out), terminal_(isatty(fileno(out)) == 1),
      columns_(columns), start_(std::chrono::steady_clock::now()) {}

// Asked at every redraw, so that a resized terminal gets a bar that fits.
int Progress::columns() const {
  if (columns_ > 0) return columns_;
  winsize size{};
  if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

double Progress::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Progress::figures(long done, double fps, const std::string& left) const {
  char text[160];
  if (total_ <= 0) {  // the show ends by itself: no end to count down to
    std::snprintf(text, sizeof text, " %ld frames, %.0f fps, until the sky is empty", done, fps);
    return text;
  }
  const double part = std::clamp(double(done) / double(total_), 0.0, 1.0);
  const int filled = static_cast<int>(part * kBarWidth);
  std::snprintf(text, sizeof text, " [%s%s] %ld/%ld %3.0f%% %.0f fps, %s left", std::string(filled, '#').c_str(),
                std::string(kBarWidth - filled, ' ').c_str(), done, total_, part * 100, fps, left.c_str());
  return text;
}

std::string Progress::barText(long done, double seconds) const {
  const double fps = seconds > 0 ? done / seconds : 0;
  const std::string left = fps > 0 ? MinutesAndSeconds((total_ - done) / fps) : "?";
  const std::string shown = figures(done, fps, left);
  // A line that reached the last column would wrap, and the next redraw would start a new one.
  const std::string head = "vespera: ";
  const size_t columns = size_t(this->columns()), fixed = Width(head) + 1;
  if (fixed + Width(what_) + Width(shown) <= columns) return head + what_ + shown;
  // A shortened name keeps one length while the figures grow: room is left for their usual widest.
  const std::string widest = figures(total_ > 0 ? total_ : 99999, 9999, "59:59");
  const size_t used = fixed + std::max(Width(shown), Width(widest));
  return head + Shortened(what_, columns > used ? columns - used : 0) + shown;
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
