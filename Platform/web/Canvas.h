// The web page's canvas as the platform units share it: the show draws straight
// into it, and the page sizes it to the phone box in device pixels.
#pragma once

namespace Platform {

namespace GLES {
// The bound renderbuffer stands for the canvas: attaching it to a framebuffer makes
// that framebuffer the canvas, and its size reads as width x height.
void UseCanvasForBoundRenderbuffer(int width, int height);
}  // namespace GLES

// The CSS selector of the show's canvas.
constexpr const char* kCanvasSelector = "#canvas";

// Sizes the canvas to the largest 2:3 box of the page in device pixels, centred;
// returns its size in pixels. `pixelsPerCssPixel` converts page coordinates.
void FitCanvas(int* width, int* height, double* pixelsPerCssPixel);

// Page coordinates (CSS pixels from the viewport's corner) to canvas pixels.
void CanvasPixelFromPage(double pageX, double pageY, int* x, int* y);

}  // namespace Platform
