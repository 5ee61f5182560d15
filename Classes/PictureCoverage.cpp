#include "Classes/PictureCoverage.h"

#include <algorithm>
#include <cmath>

namespace {

// Coverage is worked out in square blocks of this many texels.
constexpr int kBlock = 4;
// Linear sampling reaches one texel beyond the sample point; one more for rounding.
constexpr int kReach = 2;
// One more rectangle is one more draw: on the software renderer its set-up costs
// about what this many blended, textured pixels do, so a gap narrower than that is
// drawn over rather than drawn around.
constexpr long kDrawCostInTexels = 1500;

struct Blocks {
  int columns = 0, rows = 0;
  std::vector<bool> lit;
  bool at(int bx, int by) const { return lit[static_cast<size_t>(by) * columns + bx]; }
};

// A rectangle of blocks, [x0, x1) x [y0, y1).
struct BlockRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  long texels() const { return static_cast<long>(x1 - x0) * (y1 - y0) * kBlock * kBlock; }
};

// Whether any texel within kReach (wrapping) of each block has alpha above 0.
Blocks LitBlocks(const Platform::Image& image) {
  Blocks blocks;
  blocks.columns = (image.width + kBlock - 1) / kBlock;
  blocks.rows = (image.height + kBlock - 1) / kBlock;
  blocks.lit.assign(static_cast<size_t>(blocks.columns) * blocks.rows, false);
  const int w = image.width, h = image.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (image.pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] == 0) continue;
      for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
          const int tx = ((x + dx) % w + w) % w, ty = ((y + dy) % h + h) % h;
          blocks.lit[static_cast<size_t>(ty / kBlock) * blocks.columns + tx / kBlock] = true;
        }
    }
  return blocks;
}

// Lit blocks in each row (or column) of `r`.
std::vector<int> LitCounts(const Blocks& blocks, const BlockRect& r, bool byRow) {
  std::vector<int> counts(byRow ? r.y1 - r.y0 : r.x1 - r.x0, 0);
  for (int by = r.y0; by < r.y1; ++by)
    for (int bx = r.x0; bx < r.x1; ++bx)
      if (blocks.at(bx, by)) ++counts[byRow ? by - r.y0 : bx - r.x0];
  return counts;
}

// Shrinks `r` to its lit blocks' bounds; false when none is lit.
bool Tighten(const Blocks& blocks, BlockRect* r) {
  const std::vector<int> rows = LitCounts(blocks, *r, true), columns = LitCounts(blocks, *r, false);
  int top = 0, bottom = static_cast<int>(rows.size()), left = 0, right = static_cast<int>(columns.size());
  while (top < bottom && rows[top] == 0) ++top;
  if (top == bottom) return false;
  while (rows[bottom - 1] == 0) --bottom;
  while (columns[left] == 0) ++left;
  while (columns[right - 1] == 0) --right;
  *r = {r->x0 + left, r->y0 + top, r->x0 + right, r->y0 + bottom};
  return true;
}

// The widest run of unlit rows or columns inside a tightened `r`, as the two parts
// either side of it; false when there is none.
bool SplitAtWidestGap(const Blocks& blocks, const BlockRect& r, BlockRect* a, BlockRect* b) {
  long widest = 0;
  for (bool byRow : {true, false}) {
    const std::vector<int> counts = LitCounts(blocks, r, byRow);
    const long across = byRow ? r.x1 - r.x0 : r.y1 - r.y0;
    for (size_t i = 0; i < counts.size();) {
      if (counts[i] != 0) {
        ++i;
        continue;
      }
      const size_t start = i;
      while (counts[i] == 0) ++i;  // the last row and column are lit
      if (static_cast<long>(i - start) * across <= widest) continue;
      widest = static_cast<long>(i - start) * across;
      const int first = static_cast<int>(start), end = static_cast<int>(i);
      if (byRow) {
        *a = {r.x0, r.y0, r.x1, r.y0 + first};
        *b = {r.x0, r.y0 + end, r.x1, r.y1};
      } else {
        *a = {r.x0, r.y0, r.x0 + first, r.y1};
        *b = {r.x0 + end, r.y0, r.x1, r.y1};
      }
    }
  }
  return widest > 0;
}

// The cheapest disjoint rectangles found over the lit blocks of `r`, cutting at the
// widest gaps first; returns their cost (fill plus one draw each).
long Cover(const Blocks& blocks, BlockRect r, std::vector<BlockRect>* out) {
  if (!Tighten(blocks, &r)) return 0;
  const long whole = kDrawCostInTexels + r.texels();
  BlockRect a, b;
  if (SplitAtWidestGap(blocks, r, &a, &b)) {
    std::vector<BlockRect> parts;
    const long split = Cover(blocks, a, &parts) + Cover(blocks, b, &parts);
    if (split < whole) {
      out->insert(out->end(), parts.begin(), parts.end());
      return split;
    }
  }
  out->push_back(r);
  return whole;
}

}  // namespace

PictureCoverage CoverageOf(const Platform::Image& image) {
  PictureCoverage coverage;
  if (image.width <= 0 || image.height <= 0) return coverage;
  coverage.known = true;
  coverage.width = image.width;
  coverage.height = image.height;
  const Blocks blocks = LitBlocks(image);
  std::vector<BlockRect> rects;
  Cover(blocks, {0, 0, blocks.columns, blocks.rows}, &rects);
  for (const BlockRect& r : rects)
    coverage.rects.push_back({r.x0 * kBlock, r.y0 * kBlock, std::min(r.x1 * kBlock, image.width),
                              std::min(r.y1 * kBlock, image.height)});
  return coverage;
}

int PixelAtTexelBoundary(int boundary, int texels, double pixels) {
  return static_cast<int>(std::ceil(static_cast<double>(boundary) / texels * pixels - 0.5));
}
