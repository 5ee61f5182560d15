// Pictures as the generator holds them: straight (non-premultiplied) RGBA, 8 bits, top row first,
// drawn upright. Cairo draws premultiplied; the PNG writer flips rows because the show's quad
// shows an image's top row at its bottom edge.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

struct Raster {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, straight alpha, top row first

    Raster(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// A cairo image surface to draw on, cleared to transparent; the caller destroys it.
cairo_surface_t* NewCanvas(int width, int height);

// The canvas's pixels with alpha un-premultiplied.
Raster RasterFromCanvas(cairo_surface_t* canvas);

// A 0…1 value as a byte, clamped and rounded.
uint8_t ToByte(double v);

// Fills every pixel from f(u, v, rgba) where (u, v) is the pixel centre in 0…1 (v down), averaged
// over samples × samples points per pixel; f writes straight RGBA in 0…1.
template <typename F>
Raster ShadePixels(int width, int height, int samples, F f)
{
    Raster out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    double c[4] = {0, 0, 0, 0};
                    f((x + (sx + 0.5) / samples) / width, (y + (sy + 0.5) / samples) / height, c);
                    // Average colour weighted by coverage so soft edges keep their colour.
                    for (int k = 0; k < 3; ++k) sum[k] += c[k] * c[3];
                    sum[3] += c[3];
                }
            uint8_t* p = out.At(x, y);
            double n = double(samples) * samples;
            for (int k = 0; k < 3; ++k) p[k] = ToByte(sum[3] > 0 ? sum[k] / sum[3] : 0.0);
            p[3] = ToByte(sum[3] / n);
        }
    return out;
}

// Adds a rectangle with corners rounded to radius r to the current path.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Writes the picture as an 8-bit RGBA PNG, bottom row first. Returns false with a message in
// `error` on failure. The output carries no time stamp, so equal pictures give equal files.
bool WriteFlippedPng(const Raster& picture, const std::string& path, std::string& error);

// The same rows unfiltered and uncompressed, for the web page: its server's transfer compression
// packs them smaller than PNG's own, and the page's decoder only copies them.
bool WriteStoredFlippedPng(const Raster& picture, const std::string& path, std::string& error);

// The same, top row first: for pictures shown by others (the application icon).
bool WriteUprightPng(const Raster& picture, const std::string& path, std::string& error);
