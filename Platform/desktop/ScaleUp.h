// A small picture scaled up to a larger one on the CPU, each pixel mixed from the
// four nearest source pixels as GL's linear filter samples a texture drawn over the
// whole picture (centres matched, edges clamped): the way a scene drawn in fewer
// pixels reaches a window whose present reads it back, which on a software renderer
// costs far less than a filtered draw of the whole window.
// Pixels are 32-bit words of four 8-bit channels, any order (kept as they are).
#pragma once

#include <cstdint>
#include <vector>

namespace Platform {

class ScaleUp {
 public:
  // `source` holds sourceWidth x sourceHeight pixels with its bottom row first (as GL
  // reads them); the picture is width x height, each at least as large.
  void SetSizes(int sourceWidth, int sourceHeight, int width, int height);
  // Writes the part of the picture x, y (from its top left), w x h, into `out`, whose
  // rows are `pitch` bytes apart and whose first row and column are the picture's.
  void Rect(const uint32_t* source, int x, int y, int w, int h, uint8_t* out, long pitch);

  // The picture's part that source pixels x, y (from the bottom row, as GL counts),
  // w x h reach, from its top left; false when it is empty.
  bool Reach(const int sourceRect[4], int reached[4]) const;

 private:
  struct Tap {
    int first = 0;       // the lower of the two source pixels
    uint32_t weight = 0;  // of the upper one, 0..256
  };
  static void Taps(int source, int picture, std::vector<Tap>* taps);

  int sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0;
  std::vector<Tap> columns_, rows_;  // rows_ by the picture's row from the bottom
  std::vector<uint32_t> mixed_;      // one source row mixed between two
};

}  // namespace Platform
