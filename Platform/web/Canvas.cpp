// The canvas in the page: the phone box, centred, in device pixels.
#include "Platform/web/Canvas.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace Platform {
namespace {

// Where the canvas sits in the page (CSS pixels) and how many of its pixels one CSS
// pixel holds.
double canvasLeft = 0, canvasTop = 0, pixelRatio = 1;

}  // namespace

void FitCanvas(int* width, int* height, double* pixelsPerCssPixel) {
  const double pageWidth = EM_ASM_DOUBLE({ return window.innerWidth; });
  const double pageHeight = EM_ASM_DOUBLE({ return window.innerHeight; });
  pixelRatio = std::max(0.25, emscripten_get_device_pixel_ratio());
  const int unit = std::max(1, static_cast<int>(std::floor(std::min(pageWidth / 2, pageHeight / 3) * pixelRatio)));
  *width = unit * 2;
  *height = unit * 3;
  const double cssWidth = *width / pixelRatio, cssHeight = *height / pixelRatio;
  canvasLeft = std::floor((pageWidth - cssWidth) / 2);
  canvasTop = std::floor((pageHeight - cssHeight) / 2);
  int oldWidth = 0, oldHeight = 0;
  emscripten_get_canvas_element_size(kCanvasSelector, &oldWidth, &oldHeight);
  if (oldWidth != *width || oldHeight != *height) emscripten_set_canvas_element_size(kCanvasSelector, *width, *height);
  emscripten_set_element_css_size(kCanvasSelector, cssWidth, cssHeight);
  EM_ASM(
      {
        const style = document.querySelector(UTF8ToString($0)).style;
        style.left = $1 + 'px';
        style.top = $2 + 'px';
      },
      kCanvasSelector, canvasLeft, canvasTop);
  *pixelsPerCssPixel = pixelRatio;
}

void CanvasPixelFromPage(double pageX, double pageY, int* x, int* y) {
  *x = static_cast<int>(std::floor((pageX - canvasLeft) * pixelRatio));
  *y = static_cast<int>(std::floor((pageY - canvasTop) * pixelRatio));
}

}  // namespace Platform
