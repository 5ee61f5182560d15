/*
 * Enlarges a picture by bilinear mixing in two passes: each output row first mixes two source rows
 * into one, then mixes neighbouring columns of that. SetSizes must come first, as it works out the
 * source pixel and weight for every picture column and row, which Rect then only looks up. Source
 * rows count from the bottom and output rows from the top, so Rect and Reach both flip vertically.
 * Rect writes to a scratch row kept in the object, so one ScaleUp cannot serve two threads at
 * once. The SSE2 paths and the plain ones round alike.
 */
#include "Platform/desktop/ScaleUp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Platform {
namespace {

// a + (b - a) * weight / 256 in each channel, rounded, two channels at a time in
// 16-bit lanes (255 * 256 + 128 fits one).
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  // Weight must be 0 to 256, so that both shares add up to 256. Mixing 0 and 255 at weight 64
  // gives (255 * 64 + 128) >> 8 = 64.
  const uint32_t keep = 256 - weight;
  const uint32_t evens = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
  // These channels were shifted down before multiplying, so their results already stand in the
  // upper bytes and need only the mask.
  const uint32_t odds =
      (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) & 0xFF00FF00u;
  return evens | odds;
}

#if defined(__SSE2__)
// Four channels of two pixels each, as 16-bit lanes.
inline __m128i Widen(__m128i pixels) { return _mm_unpacklo_epi8(pixels, _mm_setzero_si128()); }

// (a * keep + b * weight + 128) / 256 in 16-bit lanes, packed back into bytes.
inline __m128i MixLanes(__m128i a, __m128i b, __m128i keep, __m128i weight) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, weight)),
                                    _mm_set1_epi16(128));
  // The shift must be the logical one: sums reach 65408, which a signed shift would take for
  // negative.
  return _mm_srli_epi16(sum, 8);
}
#endif

// `count` pixels of two rows mixed, `weight` 256ths of the second.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int count) {
  // Shared by both loops: for 10 pixels the vector loop does 8 and the plain one the last 2.
  int i = 0;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight)), k = _mm_set1_epi16(static_cast<short>(256 - weight));
  for (; i + 4 <= count; i += 4) {
    // Unaligned loads, because Rect passes pointers that start at any column.
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = MixLanes(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), k, w);
    const __m128i high = MixLanes(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), k, w);
    // Each lane is at most 255 by now, so the saturating pack changes nothing.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < count; ++i) out[i] = Mix(a[i], b[i], weight);
}

}  // namespace

// Picture pixel i's centre falls on source coordinate (i + 0.5) * source / picture - 0.5.
void ScaleUp::Taps(int source, int picture, std::vector<Tap>* taps) {
  taps->resize(static_cast<size_t>(picture));
  const double ratio = static_cast<double>(source) / picture;
  for (int i = 0; i < picture; ++i) {
    // Clamping before the cast keeps the value from going negative, so truncation rounds down.
    // From 2 source pixels to 4, the positions are 0, 0.25, 0.75 and 1, giving weights 0, 64, 192
    // and, on the last pixel, 0.
    const double at = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(source - 1));
    Tap& tap = (*taps)[static_cast<size_t>(i)];
    tap.first = std::min(static_cast<int>(at), source - 1);
    // Rounding can give 256, which means the upper pixel alone. The last source pixel gets 0,
    // which tells Rect not to read past it.
    tap.weight = tap.first + 1 < source ? static_cast<uint32_t>(std::lround((at - tap.first) * 256)) : 0;
  }
}

void ScaleUp::SetSizes(int sourceWidth, int sourceHeight, int width, int height) {
  // Makes repeated calls with the same sizes cheap; the tables are rebuilt only on a change.
  if (sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && width == width_ && height == height_) return;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  width_ = width;
  height_ = height;
  Taps(sourceWidth, width, &columns_);
  Taps(sourceHeight, height, &rows_);
  mixed_.resize(static_cast<size_t>(sourceWidth));
}

bool ScaleUp::Reach(const int sourceRect[4], int reached[4]) const {
  // Before SetSizes the sizes are 0, and the divisions below would fail.
  if (sourceWidth_ <= 0 || sourceHeight_ <= 0) return false;
  // One picture pixel more on each side covers every pixel that mixes in the rectangle's.
  const double across = static_cast<double>(width_) / sourceWidth_, up = static_cast<double>(height_) / sourceHeight_;
  const int x0 = std::max(0, static_cast<int>(std::floor(sourceRect[0] * across)) - 1);
  const int x1 = std::min(width_, static_cast<int>(std::ceil((sourceRect[0] + sourceRect[2]) * across)) + 1);
  const int bottom = std::max(0, static_cast<int>(std::floor(sourceRect[1] * up)) - 1);
  const int top = std::min(height_, static_cast<int>(std::ceil((sourceRect[1] + sourceRect[3]) * up)) + 1);
  if (x1 <= x0 || top <= bottom) return false;
  reached[0] = x0;
  // Turns the upper edge, counted from the bottom, into a distance from the top: in a height of
  // 200, a top of 31 becomes 169.
  reached[1] = height_ - top;
  reached[2] = x1 - x0;
  reached[3] = top - bottom;
  return true;
}

void ScaleUp::Rect(const uint32_t* source, int x, int y, int w, int h, uint8_t* out, long pitch) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  // Keeps the table lookups below in range; before SetSizes the width is 0, so nothing is drawn.
  w = std::min(w, width_ - x);
  h = std::min(h, height_ - y);
  if (w <= 0 || h <= 0) return;
  // The source columns the part's pixels mix from.
  const int from = columns_[static_cast<size_t>(x)].first;
  // Taps never step backwards along the row, so the first and last columns bound the range; the
  // extra one is the last tap's right neighbour.
  const int to = std::min(columns_[static_cast<size_t>(x + w - 1)].first + 1, sourceWidth_ - 1);
  for (int row = y; row < y + h; ++row) {
    // With a height of 4, output row 0 reads rows_[3].
    const Tap& v = rows_[static_cast<size_t>(height_ - 1 - row)];
    const uint32_t* below = source + static_cast<size_t>(v.first) * sourceWidth_;
    const uint32_t* mixedRow = below;
    // At weight 0 the source row is used directly, which saves a pass and, on the topmost source
    // row, avoids reading a row beyond the source.
    if (v.weight != 0) {
      // Written at the same offset it is read from, so the taps index mixed_ and a source row
      // alike. Only columns from..to are fresh.
      MixRows(below + from, below + sourceWidth_ + from, v.weight, mixed_.data() + from, to - from + 1);
      mixedRow = mixed_.data();
    }
    auto* line = reinterpret_cast<uint32_t*>(out + static_cast<long>(row) * pitch);
    const Tap* tap = columns_.data() + x;
    int i = x;
#if defined(__SSE2__)
    // Two pixels at a time, each from the two source pixels side by side under it (a
    // tap with no right neighbour has weight 0, and reads its own pixel twice).
    for (; i + 2 <= x + w; i += 2, tap += 2) {
      uint64_t pair0, pair1;
      const uint32_t* p0 = mixedRow + tap[0].first;
      const uint32_t* p1 = mixedRow + tap[1].first;
      const uint32_t q0[2] = {p0[0], tap[0].weight != 0 ? p0[1] : p0[0]};
      const uint32_t q1[2] = {p1[0], tap[1].weight != 0 ? p1[1] : p1[0]};
      std::memcpy(&pair0, q0, 8);
      std::memcpy(&pair1, q1, 8);
      const __m128i a = Widen(_mm_cvtsi64_si128(static_cast<long long>(pair0)));
      const __m128i b = Widen(_mm_cvtsi64_si128(static_cast<long long>(pair1)));
      // The arguments run from the highest lane down, so tap[1] comes first to line up with the
      // second pixel in the upper half.
      const __m128i weight = _mm_set_epi16(
          static_cast<short>(tap[1].weight), static_cast<short>(tap[1].weight), static_cast<short>(tap[1].weight),
          static_cast<short>(tap[1].weight), static_cast<short>(tap[0].weight), static_cast<short>(tap[0].weight),
          static_cast<short>(tap[0].weight), static_cast<short>(tap[0].weight));
      const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), weight);
      // Regroups the pairs: both left pixels in one register, both right pixels in the other.
      const __m128i mixed = MixLanes(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), keep, weight);
      // Stores just 8 bytes, two pixels, so nothing past the part is touched.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(line + i), _mm_packus_epi16(mixed, mixed));
    }
#endif
    // Does the odd last pixel after the vector loop, or the whole row without SSE2.
    for (; i < x + w; ++i, ++tap) {
      const uint32_t left = mixedRow[tap->first];
      line[i] = tap->weight == 0 ? left : Mix(left, mixedRow[tap->first + 1], tap->weight);
    }
  }
}

}  // namespace Platform
