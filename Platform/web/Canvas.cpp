// The canvas in the page: the whole viewport, at the pixels per CSS pixel the shell
// chooses.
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

// The page's safe-area inset on one side (0 top, 1 right, 2 bottom, 3 left), in CSS
// pixels; the page measures them (vespera-page.js).
double SafeAreaInset(int side) {
  const double inset = EM_ASM_DOUBLE({
    const insets = Module['safeAreaInsets'] ? Module['safeAreaInsets']() : null;
    return insets ? insets[$0] : 0;
  }, side);
  return std::isfinite(inset) ? std::max(0.0, inset) : 0;
}

}  // namespace

double DevicePixelRatio() {
  const double density = emscripten_get_device_pixel_ratio();
  return std::isfinite(density) ? std::max(0.25, density) : 1;
}

void FitCanvas(double pixelsPerCssPixel, int maxSide, int* width, int* height, PixelRect* safeArea) {
  const double pageWidth = std::max(1.0, EM_ASM_DOUBLE({ return window.innerWidth; }));
  const double pageHeight = std::max(1.0, EM_ASM_DOUBLE({ return window.innerHeight; }));
  const double longest = std::max(pageWidth, pageHeight) * pixelsPerCssPixel;
  pixelRatio = longest > maxSide ? pixelsPerCssPixel * maxSide / longest : pixelsPerCssPixel;
  *width = CanvasSide(pageWidth, maxSide);
  *height = CanvasSide(pageHeight, maxSide);
  int oldWidth = 0, oldHeight = 0;
  emscripten_get_canvas_element_size(kCanvasSelector, &oldWidth, &oldHeight);
  if (oldWidth != *width || oldHeight != *height) emscripten_set_canvas_element_size(kCanvasSelector, *width, *height);
  emscripten_set_element_css_size(kCanvasSelector, pageWidth, pageHeight);
  // Whole pixels inside the insets.
  const int top = static_cast<int>(std::ceil(SafeAreaInset(0) * pixelRatio));
  const int right = static_cast<int>(std::ceil(SafeAreaInset(1) * pixelRatio));
  const int bottom = static_cast<int>(std::ceil(SafeAreaInset(2) * pixelRatio));
  const int left = static_cast<int>(std::ceil(SafeAreaInset(3) * pixelRatio));
  *safeArea = {left, top, *width - left - right, *height - top - bottom};
  EM_ASM({ Module['pixelRatio'] = $0; }, pixelRatio);  // the page's figure of the pixels drawn
}

void CanvasPixelFromPage(double pageX, double pageY, int* x, int* y) {
  *x = static_cast<int>(std::floor(pageX * pixelRatio));
  *y = static_cast<int>(std::floor(pageY * pixelRatio));
}

}  // namespace Platform
