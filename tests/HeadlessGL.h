// A real OpenGL ES 1.1 context on the program's headless surface for tests that draw.
// One context serves the whole test run; Bind() gives each test a fresh target.
#pragma once

#include "Platform/GLES.h"

#include <cstdint>
#include <vector>

namespace testgl {

// Creates the context on first use; false when this machine has no GL ES 1.1.
bool Available();

// Makes the context current and binds a cleared (opaque black) RGBA framebuffer of
// w x h pixels with its viewport; both matrices are the identity, model-view current.
void Bind(int w = 320, int h = 480);

// The bound framebuffer's pixels, RGBA, top row first.
std::vector<uint8_t> ReadPixels();

// One pixel of a ReadPixels() result (x from the left, y from the top).
struct RGBA { int r, g, b, a; };
RGBA PixelAt(const std::vector<uint8_t>& pixels, int x, int y);
// The median colour of the square of pixels within `radius` of (x, y) in a picture
// `width` wide, so that a star or spark drawn over it does not count; alpha 255.
RGBA MedianAround(const std::vector<uint8_t>& pixels, int width, int x, int y, int radius = 3);

int Width();
int Height();

}  // namespace testgl

#define REQUIRE_GL() \
  do { if (!testgl::Available()) GTEST_SKIP() << "no OpenGL ES 1.1 context"; } while (0)
