// The two spark sprites and the backdrop with the pictures beside it. The sprites are computed per pixel rather than painted,
// so their soft falloff keeps full precision down to zero alpha.

#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Falls smoothly from 1 at the centre to exactly 0 at radius 1 and beyond, with no visible rim.
double RoundWindow(double r) { return r >= 1.0 ? 0.0 : std::pow(1.0 - r * r, 2.0); }

// A white glow: a hot core in a wide soft halo.
Picture Spark()
{
    return {"Sprite.png", ShadePixels(128, 128, 4, [](double u, double v, double* c) {
                const double r = std::hypot(u * 2.0 - 1.0, v * 2.0 - 1.0);
                const double core = std::exp(-r * r / (2.0 * 0.16 * 0.16));
                c[0] = c[1] = c[2] = 1.0;
                c[3] = RoundWindow(r) * (0.55 + 0.45 * core);
            })};
}

// A four-pointed sparkle: thin tapering rays along the axes over a small round glow.
Picture Sparkle()
{
    return {"Sprite2.png", ShadePixels(64, 64, 4, [](double u, double v, double* c) {
                const double x = u * 2.0 - 1.0, y = v * 2.0 - 1.0;
                const double r = std::hypot(x, y);
                auto ray = [](double along, double across) {
                    const double taper = std::max(0.0, 1.0 - std::fabs(along));
                    const double width = 0.05 * taper + 0.014;
                    return std::pow(taper, 1.1) * std::exp(-across * across / (2.0 * width * width));
                };
                const double glow = 0.9 * std::exp(-r * r / (2.0 * 0.15 * 0.15)) +
                                    0.3 * std::exp(-r * r / (2.0 * 0.32 * 0.32));
                c[0] = c[1] = c[2] = 1.0;
                c[3] = std::min(1.0, RoundWindow(r) * glow + ray(x, y) + ray(y, x));
            })};
}

// Deterministic dice for placing the buildings, windows and ripples.
class Dice {
public:
    explicit Dice(uint32_t seed) : state(seed) {}
    double Uniform()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint32_t state;
};

// Upright picture coordinates of the backdrop: the quad is 4500 × 2000 world units with its top
// edge 700 above eye level; at rest the screen shows x within ±700 and the picture's upper 87.5 %.
// Wide windows show more beside it: one picture on each side carries the same sky, hills, town
// and water on, so a 4:1 window shows one long town. Painting functions take x in the panorama's
// coordinates (the middle picture's 0 to kBackdropWidth), and each picture is painted through a
// canvas shifted to its place; the middle picture is painted as it always was.
constexpr int kBackdropWidth = 2048, kBackdropHeight = 1024;
constexpr double kSkyline = 0.62;  // the horizon, as a share of the height from the top

// Sky brightness at panorama position u (0 to 1 over the middle picture): black at the top edge
// (which meets the black clear colour), a broad glow rising to the horizon, a little stronger in
// the middle where the view rests.
double SkyGlow(double u, double v)
{
    const double rise = Smoothstep(0.0, 0.3, v);
    const double band = std::exp(-std::pow((v - kSkyline) / 0.2, 2.0));
    const double middle = 0.82 + 0.18 * std::exp(-std::pow((u - 0.5) / 0.18, 2.0));
    return rise * (0.05 + 0.9 * band * middle);
}

// The sky is written straight into the canvas: it is opaque, so premultiplied equals straight.
// `place` is the picture's place in the panorama: -1 left, 0 middle, 1 right.
void PaintSky(cairo_surface_t* canvas, int place)
{
    cairo_surface_flush(canvas);
    unsigned char* data = cairo_image_surface_get_data(canvas);
    const int stride = cairo_image_surface_get_stride(canvas);
    const double warm[3] = {1.0, 0.96, 0.9};  // a touch warmer near the horizon; the tint does the rest
    for (int y = 0; y < kBackdropHeight; ++y)
        for (int x = 0; x < kBackdropWidth; ++x) {
            const double glow = SkyGlow((x + 0.5) / kBackdropWidth + place, (y + 0.5) / kBackdropHeight);
            uint32_t argb = 0xff000000u;
            for (int k = 0; k < 3; ++k)
                argb |= uint32_t(ToByte(glow * (1.0 - (1.0 - warm[k]) * glow))) << (16 - 8 * k);
            std::memcpy(data + size_t(y) * size_t(stride) + size_t(x) * 4, &argb, 4);
        }
    cairo_surface_mark_dirty(canvas);
}

// Far hills behind the town, a touch lighter than the buildings so the skyline has depth; from
// `x0` over one picture's width. Their swell is no whole number of waves across a picture, so the
// pictures beside the middle do not repeat it.
void PaintHills(cairo_t* cr, double x0)
{
    cairo_set_source_rgb(cr, 0.17, 0.17, 0.19);
    cairo_move_to(cr, x0, kBackdropHeight);
    for (int x = 0; x <= kBackdropWidth; x += 8) {
        const double u = (x0 + x) / kBackdropWidth;
        const double swell = 0.02 * std::sin(u * 2 * kPi * 3.0 + 1.0) + 0.012 * std::sin(u * 2 * kPi * 7.3);
        cairo_line_to(cr, x0 + x, (kSkyline - 0.045 + swell) * kBackdropHeight);
    }
    cairo_line_to(cr, x0 + kBackdropWidth, kBackdropHeight);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Still water in front of the town, catching a little of the horizon's light in faint ripples;
// from `x0` over one picture's width, its ripples placed by `seed`.
void PaintWater(cairo_t* cr, double shore, double x0, uint32_t seed)
{
    cairo_pattern_t* water = cairo_pattern_create_linear(0, shore, 0, kBackdropHeight);
    cairo_pattern_add_color_stop_rgb(water, 0.0, 0.2, 0.2, 0.2);
    cairo_pattern_add_color_stop_rgb(water, 0.35, 0.08, 0.08, 0.085);
    cairo_pattern_add_color_stop_rgb(water, 1.0, 0.04, 0.04, 0.045);
    cairo_set_source(cr, water);
    cairo_rectangle(cr, x0, shore, kBackdropWidth, kBackdropHeight - shore);
    cairo_fill(cr);
    cairo_pattern_destroy(water);

    Dice dice(seed);
    for (double y = shore + 4.0; y < kBackdropHeight; y += dice.Range(5.0, 14.0)) {
        const double fade = 1.0 - (y - shore) / (kBackdropHeight - shore);
        cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 0.22 * fade * fade);
        for (int k = 0; k < 6; ++k) {
            const double x = x0 + dice.Range(0.0, kBackdropWidth), length = dice.Range(30.0, 160.0) * fade + 10.0;
            cairo_rectangle(cr, x, y, length, 1.5);
        }
        cairo_fill(cr);
    }
}

constexpr double kGround = kSkyline * kBackdropHeight + 40.0;  // the foot of the buildings

// The height of the building whose left edge is at panorama x: taller near the middle, with an
// occasional tower.
double BuildingHeight(Dice& dice, double x)
{
    const double nearMiddle = std::exp(-std::pow((x / kBackdropWidth - 0.5) / 0.12, 2.0));
    double height = dice.Range(28.0, 85.0) + nearMiddle * dice.Range(0.0, 70.0);
    if (dice.Uniform() < 0.08) height += 60.0;  // an occasional tower
    return height;
}

// One building from x, its mast and a scatter of lit windows.
void PaintBuilding(cairo_t* cr, Dice& dice, double x, double width, double height)
{
    const double top = kGround - height;
    cairo_set_source_rgb(cr, 0.075, 0.075, 0.085);
    cairo_rectangle(cr, x, top, width, kBackdropHeight - top);
    if (dice.Uniform() < 0.25) cairo_rectangle(cr, x + width * 0.45, top - 12.0, 2.0, 12.0);  // mast
    cairo_fill(cr);
    for (double wy = top + 6.0; wy < kGround + 30.0; wy += 9.0)
        for (double wx = x + 5.0; wx + 4.0 < x + width - 3.0; wx += 8.0) {
            if (dice.Uniform() > 0.16) continue;
            const double lit = dice.Range(0.45, 0.85);
            cairo_set_source_rgb(cr, lit, lit * 0.95, lit * 0.85);
            cairo_rectangle(cr, std::round(wx), std::round(wy), 4.0, 5.0);
            cairo_fill(cr);
        }
}

// The middle picture's row of buildings from its left edge on, carried on rightwards to `end`.
void PaintTownRightwards(cairo_t* cr, double end)
{
    Dice dice(2024);
    double x = -10.0;
    while (x < end) {
        const double width = dice.Range(22.0, 64.0);
        const double height = BuildingHeight(dice, x);
        PaintBuilding(cr, dice, x, width, height);
        x += width + (dice.Uniform() < 0.3 ? dice.Range(2.0, 14.0) : 0.0);
    }
}

// Buildings leftwards from the middle picture's first one, down to `end`.
void PaintTownLeftwards(cairo_t* cr, double end)
{
    Dice dice(4048);
    double x = -10.0;  // the right edge of the next building
    while (x > end) {
        x -= dice.Uniform() < 0.3 ? dice.Range(2.0, 14.0) : 0.0;
        const double width = dice.Range(22.0, 64.0);
        x -= width;
        PaintBuilding(cr, dice, x, width, BuildingHeight(dice, x));
    }
}

// The picture at `place` in the panorama (-1 left, 0 middle, 1 right), in light greys because the
// show tints it with the time of day.
Picture Backdrop(int place, const char* file)
{
    cairo_surface_t* canvas = NewCanvas(kBackdropWidth, kBackdropHeight);
    PaintSky(canvas, place);
    cairo_t* cr = cairo_create(canvas);
    const double x0 = place * double(kBackdropWidth);
    cairo_translate(cr, -x0, 0);
    PaintHills(cr, x0);
    // The middle row reaches into the right picture; the left one meets its first building.
    PaintTownRightwards(cr, place > 0 ? x0 + kBackdropWidth : kBackdropWidth);
    if (place < 0) PaintTownLeftwards(cr, x0);
    PaintWater(cr, kGround + 30.0, x0, place == 0 ? 99u : place < 0 ? 98u : 97u);
    cairo_destroy(cr);
    Picture picture{file, RasterFromCanvas(canvas)};
    cairo_surface_destroy(canvas);
    return picture;
}

} // namespace

std::vector<Picture> DrawGlows()
{
    std::vector<Picture> pictures;
    pictures.push_back(Spark());
    pictures.push_back(Sparkle());
    pictures.push_back(Backdrop(0, "Rocket.png"));
    pictures.push_back(Backdrop(-1, "backdrop_left.png"));
    pictures.push_back(Backdrop(1, "backdrop_right.png"));
    return pictures;
}
