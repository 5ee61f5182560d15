// The canvas in the page: the whole viewport, in device pixels.
#include "Platform/web/Canvas.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace Platform {
namespace {

// How many canvas pixels one CSS pixel holds.
double pixelRatio = 1;

// A side of `cssPixels` CSS pixels in canvas pixels: at least one, at most `maxSide`.
int CanvasSide(double cssPixels, int maxSide) {
  return std::clamp(static_cast<int>(std::floor(cssPixels * pixelRatio)), 1, maxSide);
}

}  // namespace

void FitCanvas(int maxSide, int* width, int* height) {
  const double pageWidth = std::max(1.0, EM_ASM_DOUBLE({ return window.innerWidth; }));
  const double pageHeight = std::max(1.0, EM_ASM_DOUBLE({ return window.innerHeight; }));
  const double density = std::max(0.25, emscripten_get_device_pixel_ratio());
  const double longest = std::max(pageWidth, pageHeight) * density;
  pixelRatio = longest > maxSide ? density * maxSide / longest : density;
  *width = CanvasSide(pageWidth, maxSide);
  *height = CanvasSide(pageHeight, maxSide);
  int oldWidth = 0, oldHeight = 0;
  emscripten_get_canvas_element_size(kCanvasSelector, &oldWidth, &oldHeight);
  if (oldWidth != *width || oldHeight != *height) emscripten_set_canvas_element_size(kCanvasSelector, *width, *height);
  emscripten_set_element_css_size(kCanvasSelector, pageWidth, pageHeight);
}

void CanvasPixelFromPage(double pageX, double pageY, int* x, int* y) {
  *x = static_cast<int>(std::floor(pageX * pixelRatio));
  *y = static_cast<int>(std::floor(pageY * pixelRatio));
}

}  // namespace Platform
