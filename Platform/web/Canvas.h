// The web page's canvas as the platform units share it: the show draws straight
// into it, and the page sizes it to the whole viewport in device pixels.
#pragma once

namespace Platform {

namespace GLES {
// The bound renderbuffer stands for the canvas: attaching it to a framebuffer makes
// that framebuffer the canvas, and its size reads as width x height.
void UseCanvasForBoundRenderbuffer(int width, int height);
}  // namespace GLES

// The CSS selector of the show's canvas.
constexpr const char* kCanvasSelector = "#canvas";

// Sizes the canvas to the whole viewport at the screen's pixel density, no side over
// `maxSide` pixels: a larger viewport gets fewer pixels a CSS pixel, keeping its
// shape, and the browser scales them up. Returns the canvas's size in pixels.
void FitCanvas(int maxSide, int* width, int* height);

// Page coordinates (CSS pixels from the viewport's corner) to canvas pixels.
void CanvasPixelFromPage(double pageX, double pageY, int* x, int* y);

}  // namespace Platform
