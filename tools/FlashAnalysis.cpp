// How flashes are counted.
//
// The rule: a flash is a pair of opposing changes in relative luminance of a tenth of the maximum
// or more, where the darker state is below 0.8; a red flash is a pair of opposing changes
// involving a saturated red (a state whose R / (R + G + B) is 0.8 or more) in which
// (R - G - B) x 320, negatives taken as 0, changes by more than 20. R, G and B are the linear
// values of the relative luminance's definition, 0 to 1. Flashes count only where their combined
// area is a quarter of some 10 degree field of view: 341 x 256 pixels of a 1024 x 768 screen, so
// 21,824 pixels (2.78 % of the screen) within one such rectangle; for other pictures the field is
// scaled by their area against that screen's. More than three of either kind in any one second
// fails.
//
// The measure:
// - Each analysed pixel follows the swings of its luminance (and, apart, of its redness) with a
//   tenth's hysteresis: it remembers the lowest and highest value since its last change, and
//   completes a change upwards when it rises a tenth above that lowest (which is below 0.8), or
//   downwards when it falls a tenth below that highest (to below 0.8). A change in the same
//   direction as its last one only extends it, so a slow fade is one change however many pictures
//   it spans, and changes too small picture to picture add up.
// - The picture's transition upwards happens when the pixels that completed a change upwards since
//   its last one, within the last quarter second and still up, cover the area within one field
//   (the densest field-sized rectangle, from a summed-area table); downwards the same. Sparks
//   scattered over the sky add up only where they crowd.
//   A transition in the direction of the last one extends it. When both directions cover the area
//   in one picture (a pattern inverting), the one opposite the last counts: each part of the
//   picture flashes once for each two inversions, and that is counted once.
// - Flashes in a span are its transitions halved, rounded down: a flash is a whole pair. Spans
//   of one second start at every picture (a change counts in the picture that completes it).
// - Pictures larger than about 200,000 pixels are analysed on a lattice of every n-th pixel in
//   each direction, each standing for an n x n square: the areas that count are thousands of
//   pixels, and a lattice's share of them estimates their share without bias.
#include "tools/FlashAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kLuminanceStep = 0.1f;   // a tenth of the maximum relative luminance
constexpr float kDarkerBelow = 0.8f;     // the darker state of a counted change
constexpr float kRedStep = 20.0f;        // in (R - G - B) x 320; a change must exceed it
constexpr float kSaturatedRed = 0.8f;    // R / (R + G + B)
constexpr double kFieldWidth = 341, kFieldHeight = 256;  // on a screen of
constexpr double kScreenWidth = 1024, kScreenHeight = 768;
constexpr double kFieldShare = 0.25;
constexpr int kMostFlashes = 3;          // in any one second
constexpr double kLatticePixels = 200000;

// sRGB bytes to linear values.
struct Linear {
  float value[256];
  Linear() {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      value[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
  }
};
const Linear kLinear;

}  // namespace

int FlashAnalyser::LatticeStep(int width, int height) {
  const double pixels = double(width) * height;
  int n = pixels > kLatticePixels ? int(std::ceil(std::sqrt(pixels / kLatticePixels))) : 1;
  return std::max(1, std::min({n, width, height}));
}

FlashAnalyser::FlashAnalyser(int width, int height, double fps)
    : width_(width), height_(height), lattice_(LatticeStep(width, height)), columns_(width / lattice_),
      rows_(height / lattice_), fps_(fps), fresh_(std::max(1L, std::lround(fps / 4))) {
  const double scale = std::sqrt(double(width) * height / (kScreenWidth * kScreenHeight)) / lattice_;
  fieldColumns_ = std::clamp(int(std::lround(kFieldWidth * scale)), 1, columns_);
  fieldRows_ = std::clamp(int(std::lround(kFieldHeight * scale)), 1, rows_);
  area_ = kFieldShare * kFieldWidth * kFieldHeight * scale * scale;
  const size_t samples = size_t(columns_) * size_t(rows_);
  general_.swings.resize(samples);
  red_.swings.resize(samples);
  pending_.resize(samples);
  sums_.resize(size_t(columns_ + 1) * size_t(rows_ + 1));
}

// Follows one value; +1 or -1 when it completes a change in that direction in this picture.
int FlashAnalyser::step(Swing& s, float value, bool saturatedRed, bool red) {
  if (frame_ == 0) {
    s.low = s.high = value;
    s.lowRed = s.highRed = saturatedRed;
    return 0;
  }
  if (value < s.low) s.low = value, s.lowRed = saturatedRed;
  if (value > s.high) s.high = value, s.highRed = saturatedRed;
  const float rise = value - s.low, fall = s.high - value;
  bool up, down;
  if (red) {
    up = rise > kRedStep && (saturatedRed || s.lowRed);
    down = fall > kRedStep && (saturatedRed || s.highRed);
  } else {
    up = rise >= kLuminanceStep && s.low < kDarkerBelow;
    down = fall >= kLuminanceStep && value < kDarkerBelow;
  }
  up = up && s.direction != 1;
  down = down && s.direction != -1;
  if (!up && !down) return 0;
  const int direction = up && (!down || rise >= fall) ? 1 : -1;
  s.direction = int8_t(direction);
  s.frame = int32_t(frame_);
  s.low = s.high = value;
  s.lowRed = s.highRed = saturatedRed;
  return direction;
}

// Adds the pixel to the picture's pending area when its last change is recent, still stands and
// came after the picture's last transition that way.
// 1 when it pends upwards, 2 downwards.
uint8_t FlashAnalyser::pend(Kind& kind, const Swing& s) const {
  if (s.direction == 0 || s.frame <= frame_ - fresh_) return 0;
  if (s.direction > 0 && s.frame > kind.lastUp) return ++kind.up, 1;
  if (s.direction < 0 && s.frame > kind.lastDown) return ++kind.down, 2;
  return 0;
}

// The most analysed pixels carrying `bit` in any field-sized rectangle.
long FlashAnalyser::densest(uint8_t bit) {
  const size_t stride = size_t(columns_) + 1;
  for (int y = 0; y < rows_; ++y) {
    int32_t row = 0;
    const uint8_t* p = &pending_[size_t(y) * size_t(columns_)];
    int32_t* above = &sums_[size_t(y) * stride];
    int32_t* out = above + stride;
    for (int x = 0; x < columns_; ++x) {
      row += (p[x] & bit) != 0;
      out[x + 1] = above[x + 1] + row;
    }
  }
  long most = 0;
  for (int y = 0; y + fieldRows_ <= rows_; ++y) {
    const int32_t* top = &sums_[size_t(y) * stride];
    const int32_t* bottom = &sums_[size_t(y + fieldRows_) * stride];
    for (int x = 0; x + fieldColumns_ <= columns_; ++x)
      most = std::max(most, long(bottom[x + fieldColumns_] - bottom[x] - top[x + fieldColumns_] + top[x]));
  }
  return most;
}

bool FlashAnalyser::transition(Kind& kind, uint8_t upBit, uint8_t downBit) {
  // Most pictures change too little anywhere for any field to need a look.
  const bool up = kind.up > 0 && double(kind.up) >= area_ && double(densest(upBit)) >= area_;
  const bool down = kind.down > 0 && double(kind.down) >= area_ && double(densest(downBit)) >= area_;
  kind.up = kind.down = 0;
  if (up) kind.lastUp = frame_;
  if (down) kind.lastDown = frame_;
  int direction = 0;
  if (up && down) direction = kind.direction != 0 ? -kind.direction : 1;
  else if (up) direction = 1;
  else if (down) direction = -1;
  if (direction == 0 || direction == kind.direction) return false;
  kind.direction = direction;
  return true;
}

void FlashAnalyser::addFrame(const uint8_t* pixels, size_t stride, int pixelBytes) {
  const int half = lattice_ / 2;
  size_t i = 0;
  for (int row = 0; row < rows_; ++row) {
    const uint8_t* p = pixels + size_t(row * lattice_ + half) * stride + size_t(half) * size_t(pixelBytes);
    for (int column = 0; column < columns_; ++column, ++i, p += size_t(lattice_) * size_t(pixelBytes)) {
      const float r = kLinear.value[p[0]], g = kLinear.value[p[1]], b = kLinear.value[p[2]];
      const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      const float redness = std::max(0.0f, r - g - b) * 320.0f;
      const bool saturated = r + g + b > 0 && r >= kSaturatedRed * (r + g + b);
      Swing& general = general_.swings[i];
      Swing& red = red_.swings[i];
      step(general, luminance, false, false);
      step(red, redness, saturated, true);
      pending_[i] = uint8_t(pend(general_, general) | pend(red_, red) << 2);
    }
  }
  uint8_t flags = 0;
  if (transition(general_, 1, 2)) flags |= 1;
  if (transition(red_, 4, 8)) flags |= 2;
  transitions_.push_back(flags);
  ++frame_;
}

FlashReport FlashAnalyser::report(long firstFrame) const {
  FlashReport r;
  r.width = width_;
  r.height = height_;
  r.lattice = lattice_;
  r.fps = fps_;
  r.frames = frame_;
  r.firstFrame = firstFrame;
  r.worstFirstFrame = r.worstLastFrame = firstFrame;
  const long n = frame_;
  if (n == 0) return r;
  r.seconds.resize(size_t(std::floor((n - 1) / fps_ + 1e-9)) + 1);
  // Spans [start, end) of one second: a picture is in it while it is less than a second on.
  long end = 0, general = 0, red = 0, totalGeneral = 0, totalRed = 0;
  for (long t = 0; t < n; ++t) {
    totalGeneral += transitions_[size_t(t)] & 1;
    totalRed += transitions_[size_t(t)] >> 1 & 1;
  }
  int worstKey = -1;
  for (long start = 0; start < n; ++start) {
    for (; end < n && double(end - start) < fps_ - 1e-9; ++end) {
      general += transitions_[size_t(end)] & 1;
      red += transitions_[size_t(end)] >> 1 & 1;
    }
    const FlashCounts counts{int(general / 2), int(red / 2)};
    const size_t second = std::min(r.seconds.size() - 1, size_t(std::floor(start / fps_ + 1e-9)));
    r.seconds[second].general = std::max(r.seconds[second].general, counts.general);
    r.seconds[second].red = std::max(r.seconds[second].red, counts.red);
    const int key = std::max(counts.general, counts.red) * 1000 + counts.general + counts.red;
    if (key > worstKey) {
      worstKey = key;
      r.worst = counts;
      r.worstFirstFrame = firstFrame + start;
      r.worstLastFrame = firstFrame + end - 1;
      r.worstSecond = int(second);
    }
    if (counts.general > kMostFlashes || counts.red > kMostFlashes) r.pass = false;
    general -= transitions_[size_t(start)] & 1;
    red -= transitions_[size_t(start)] >> 1 & 1;
  }
  const double seconds = double(n) / fps_;
  r.meanGeneral = double(totalGeneral / 2) / seconds;
  r.meanRed = double(totalRed / 2) / seconds;
  return r;
}

std::string FlashText(const FlashReport& r) {
  std::string text;
  char line[200];
  for (size_t s = 0; s < r.seconds.size(); ++s) {
    std::snprintf(line, sizeof line, "second %zu: %d general, %d red\n", s, r.seconds[s].general, r.seconds[s].red);
    text += line;
  }
  std::snprintf(line, sizeof line, "worst second: frames %ld to %ld (from second %d): %d general, %d red\n",
                r.worstFirstFrame, r.worstLastFrame, r.worstSecond, r.worst.general, r.worst.red);
  text += line;
  std::snprintf(line, sizeof line, "mean: %.2f general, %.2f red flashes a second over %ld frames at %g fps\n",
                r.meanGeneral, r.meanRed, r.frames, r.fps);
  text += line;
  if (r.pass) {
    text += "verdict: pass (at most three general and three red flashes in every second)\n";
  } else {
    const bool general = r.worst.general > kMostFlashes;
    text += std::string("verdict: FAIL (more than three ") +
            (general && r.worst.red > kMostFlashes ? "general and red" : general ? "general" : "red") +
            " flashes in one second)\n";
  }
  return text;
}

std::string FlashJson(const FlashReport& r) {
  std::string json;
  char part[400];
  std::snprintf(part, sizeof part,
                "{\"width\":%d,\"height\":%d,\"lattice\":%d,\"fps\":%g,\"frames\":%ld,\"first_frame\":%ld,\"seconds\":[",
                r.width, r.height, r.lattice, r.fps, r.frames, r.firstFrame);
  json += part;
  for (size_t s = 0; s < r.seconds.size(); ++s) {
    std::snprintf(part, sizeof part, "%s{\"general\":%d,\"red\":%d}", s ? "," : "", r.seconds[s].general,
                  r.seconds[s].red);
    json += part;
  }
  std::snprintf(part, sizeof part,
                "],\"worst\":{\"second\":%d,\"general\":%d,\"red\":%d,\"first_frame\":%ld,\"last_frame\":%ld},"
                "\"mean\":{\"general\":%.4f,\"red\":%.4f},\"pass\":%s}\n",
                r.worstSecond, r.worst.general, r.worst.red, r.worstFirstFrame, r.worstLastFrame, r.meanGeneral,
                r.meanRed, r.pass ? "true" : "false");
  json += part;
  return json;
}
