/*
 * Carries pictures from cairo's premultiplied canvases to PNG files by way of Raster, which holds
 * straight alpha. A caller draws on a surface from NewCanvas, converts it with RasterFromCanvas
 * and hands the result to one of three writers. Those differ only in the row order and compression
 * they ask of the shared WritePng.
 */
#include "Raster.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>

cairo_surface_t* NewCanvas(int width, int height)
{
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(canvas);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    return canvas;
}

uint8_t ToByte(double v)
{
    // Written as a negation so that NaN also gives 0 instead of reaching lround.
    if (!(v > 0.0)) return 0;
    if (v >= 1.0) return 255;
    // Rounds to nearest: 0.5 gives 127.5 and so 128.
    return uint8_t(std::lround(v * 255.0));
}

Raster RasterFromCanvas(cairo_surface_t* canvas)
{
    // Cairo may still hold pending drawing; the flush must come before the pixels are read
    // directly.
    cairo_surface_flush(canvas);
    const int width = cairo_image_surface_get_width(canvas);
    const int height = cairo_image_surface_get_height(canvas);
    const int stride = cairo_image_surface_get_stride(canvas);
    const unsigned char* data = cairo_image_surface_get_data(canvas);
    Raster out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t argb;  // native-endian 0xAARRGGBB, premultiplied
            // Rows are stride bytes apart, which cairo chooses and which may exceed width * 4.
            std::memcpy(&argb, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            const uint32_t a = argb >> 24;
            uint8_t* p = out.At(x, y);
            p[3] = uint8_t(a);
            // Colour is lost at zero alpha and the division below would be by zero; the pixel
            // keeps the zeros Raster starts with.
            if (a == 0) continue;
            for (int k = 0; k < 3; ++k) {
                const uint32_t c = (argb >> (16 - 8 * k)) & 0xff;
                // Adding a / 2 rounds to nearest. With alpha 128 a stored 64 becomes (16320 + 64)
                // / 128 = 128. A channel equal to alpha gives exactly 255, so the clamp matters
                // only for one above it.
                const uint32_t straight = (c * 255 + a / 2) / a;
                p[k] = uint8_t(straight > 255 ? 255 : straight);
            }
        }
    }
    return out;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    const double quarter = 1.57079632679489661923;
    // Starts afresh, so no line is drawn from the path's previous point to the first corner. The
    // four arcs then run clockwise from the top right, and cairo joins each to the next with a
    // straight edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -quarter, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
    cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
    cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

namespace {

// Writes the rows bottom first when `flip`, else top first; `stored` leaves the rows
// unfiltered and uncompressed.
bool WritePng(const Raster& picture, const std::string& path, bool flip, bool stored, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so any failure in the calls below
    // lands in this branch, as does a failed allocation. The one block releases both structs and
    // the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, stored ? 0 : 9);
    if (stored) {
        // One IDAT chunk for the whole picture: a checksum every few kilobytes would cut the
        // transfer compression's long matches, and the page copies the rows of only such a
        // picture straight out of its file. Room for the rows and the stored blocks' headers
        // (five bytes to every 32 KiB or so).
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // Each row has one filter byte before its pixels. A 128 × 128 picture has 513 * 128 =
        // 65664 bytes, and the buffer gets 65664 + 64 + 1024 = 66752.
        const size_t rows = size_t(picture.width * 4 + 1) * size_t(picture.height);
        png_set_compression_buffer_size(png, rows + rows / 1024 + 1024);
    }
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = size_t(picture.width) * 4;
    for (int row = 0; row < picture.height; ++row) {
        // Flipped, row 0 of the file comes from the last row in memory; the Raster itself is not
        // changed.
        const int y = flip ? picture.height - 1 - row : row;
        png_write_row(png, picture.rgba.data() + size_t(y) * rowBytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what stdio still buffers, so a write error can first appear here.
    if (std::fclose(file) != 0) {
        error = "cannot finish " + path;
        return false;
    }
    return true;
}

} // namespace

bool WriteFlippedPng(const Raster& picture, const std::string& path, std::string& error)
{
    return WritePng(picture, path, true, false, error);
}

bool WriteStoredFlippedPng(const Raster& picture, const std::string& path, std::string& error)
{
    return WritePng(picture, path, true, true, error);
}

bool WriteUprightPng(const Raster& picture, const std::string& path, std::string& error)
{
    return WritePng(picture, path, false, false, error);
}
