// The web page's canvas as the platform units share it: the show draws straight
// into it, and the page sizes it to the whole viewport in device pixels.
#pragma once

namespace Platform {

// The CSS selector of the show's canvas.
constexpr const char* kCanvasSelector = "#canvas";

// Sizes the canvas to the whole viewport at the screen's pixel density, no side over
// `maxSide` pixels: a larger viewport gets fewer pixels a CSS pixel, keeping its
// shape, and the browser scales them up. Returns the canvas's size in pixels.
void FitCanvas(int maxSide, int* width, int* height);

// Page coordinates (CSS pixels from the viewport's corner) to canvas pixels.
void CanvasPixelFromPage(double pageX, double pageY, int* x, int* y);

}  // namespace Platform
