// The web page's canvas as the platform units share it: the show draws straight
// into it, and the page sizes it to the whole viewport.
#pragma once

#include "Platform/GLSurface.h"

namespace Platform {

// The CSS selector of the show's canvas.
constexpr const char* kCanvasSelector = "#canvas";

// The screen's pixel density: device pixels per CSS pixel.
double DevicePixelRatio();

// Sizes the canvas to the whole viewport at `pixelsPerCssPixel`, no side over
// `maxSide` pixels: a larger viewport gets fewer pixels a CSS pixel, keeping its
// shape, and the browser scales them up. Returns the canvas's size in pixels and the
// part of it that the screen's notch, rounded corners and system bars leave free.
void FitCanvas(double pixelsPerCssPixel, int maxSide, int* width, int* height, PixelRect* safeArea);

// Page coordinates (CSS pixels from the viewport's corner) to canvas pixels.
void CanvasPixelFromPage(double pageX, double pageY, int* x, int* y);

}  // namespace Platform
