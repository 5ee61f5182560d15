// Where a mostly transparent picture can change the frame at all. Drawn with
// additive blending (source alpha, one), a fragment whose texel alpha is 0 adds
// exactly 0; so a picture drawn only over its coverage leaves every pixel as the
// whole quad would, at a fraction of the fill.
//
// The coverage is a few disjoint rectangles of texels, in rows counted from the
// image's first row (texture coordinate t = 0). Outside them, linear sampling with
// repeat wrapping reads only texels of alpha 0, with a texel to spare for rounding.
#pragma once

#include "Platform/Image.h"

#include <vector>

struct TexelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
};

struct PictureCoverage {
  bool known = false;  // false: no picture was read, draw the whole quad
  int width = 0, height = 0;
  std::vector<TexelRect> rects;
};

// The image's coverage, from its alpha channel.
PictureCoverage CoverageOf(const Platform::Image& image);

// The first pixel (of `pixels` spanning texels 0..`texels`) whose centre lies at or
// past texel boundary `boundary`; consecutive boundaries give disjoint pixel ranges.
int PixelAtTexelBoundary(int boundary, int texels, double pixels);
