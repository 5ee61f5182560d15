#include "Classes/PictureCoverage.h"

#include <algorithm>
#include <cmath>

namespace {

// Coverage is kept in square blocks of this many texels: a handful of rectangles.
constexpr int kBlock = 16;
// Linear sampling reaches one texel beyond the sample point; one more for rounding.
constexpr int kReach = 2;

// Whether any texel within kReach (wrapping) of block (bx, by) has alpha above 0.
std::vector<bool> LitBlocks(const Platform::Image& image, int blocksX, int blocksY) {
  std::vector<bool> lit(static_cast<size_t>(blocksX) * blocksY, false);
  const int w = image.width, h = image.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (image.pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] == 0) continue;
      for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
          const int tx = ((x + dx) % w + w) % w, ty = ((y + dy) % h + h) % h;
          lit[static_cast<size_t>(ty / kBlock) * blocksX + tx / kBlock] = true;
        }
    }
  return lit;
}

// The runs of lit blocks in one row of blocks, as texel spans.
std::vector<TexelRect> RowSpans(const std::vector<bool>& lit, int blocksX, int by, int w, int h) {
  std::vector<TexelRect> spans;
  for (int bx = 0; bx < blocksX;) {
    if (!lit[static_cast<size_t>(by) * blocksX + bx]) {
      ++bx;
      continue;
    }
    const int start = bx;
    while (bx < blocksX && lit[static_cast<size_t>(by) * blocksX + bx]) ++bx;
    spans.push_back({start * kBlock, by * kBlock, std::min(bx * kBlock, w), std::min((by + 1) * kBlock, h)});
  }
  return spans;
}

bool SameColumns(const std::vector<TexelRect>& a, const std::vector<TexelRect>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x0 != b[i].x0 || a[i].x1 != b[i].x1) return false;
  return true;
}

}  // namespace

// Rows of blocks with the same runs merge into one band of rectangles.
PictureCoverage CoverageOf(const Platform::Image& image) {
  PictureCoverage coverage;
  if (image.width <= 0 || image.height <= 0) return coverage;
  coverage.known = true;
  coverage.width = image.width;
  coverage.height = image.height;
  const int blocksX = (image.width + kBlock - 1) / kBlock, blocksY = (image.height + kBlock - 1) / kBlock;
  const std::vector<bool> lit = LitBlocks(image, blocksX, blocksY);
  std::vector<TexelRect> band;
  for (int by = 0; by <= blocksY; ++by) {
    std::vector<TexelRect> spans;
    if (by < blocksY) spans = RowSpans(lit, blocksX, by, image.width, image.height);
    if (by < blocksY && !band.empty() && SameColumns(band, spans)) {
      for (size_t i = 0; i < band.size(); ++i) band[i].y1 = spans[i].y1;
      continue;
    }
    coverage.rects.insert(coverage.rects.end(), band.begin(), band.end());
    band = spans;
  }
  return coverage;
}

int PixelAtTexelBoundary(int boundary, int texels, double pixels) {
  return static_cast<int>(std::ceil(static_cast<double>(boundary) / texels * pixels - 0.5));
}
