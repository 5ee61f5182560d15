// vespera_icongen: draws the application icon, a burst of sparks over a night town in a round sky,
// into DIR/hicolor/NxN/apps/vespera.png for the sizes of the desktop's icon theme.
// Usage: vespera_icongen DIR
//        vespera_icongen --page DIR
// --page writes the web page's icons instead: icon-48.png, icon-192.png and icon-512.png (the round
// icon; the smallest is the tab's, fetched with the page itself),
// icon-maskable-512.png (the sky to every edge and the picture inside the middle 80 %, which a
// phone's launcher may cut to any shape) and apple-touch-icon.png (the maskable picture at 180).
// Each size is drawn from the same shapes at its own resolution, not scaled from another picture.
// Every run writes the same bytes.

#include "Raster.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnits = 256.0;  // the drawing space; each size scales it to its pixels
constexpr double kCentre = 128.0, kRadius = 120.0;
constexpr double kBurstX = 128.0, kBurstY = 104.0;
constexpr double kSkylineY = 196.0;
constexpr int kSizes[] = {48, 128, 256};

// The round sky: deep blue overhead warming to a violet glow at the horizon.
void PaintSky(cairo_t* cr)
{
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, kCentre - kRadius, 0, kSkylineY);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.02, 0.03, 0.10);
    cairo_pattern_add_color_stop_rgb(sky, 0.65, 0.06, 0.07, 0.22);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.30, 0.16, 0.36);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    const double stars[][3] = {{58, 70, 2.2}, {80, 42, 1.6}, {190, 56, 2.0}, {206, 120, 1.5},
                               {44, 128, 1.4}, {168, 30, 1.3}, {100, 160, 1.2}, {222, 92, 1.2}};
    cairo_set_source_rgba(cr, 0.9, 0.92, 1.0, 0.8);
    for (const auto& star : stars) {
        cairo_arc(cr, star[0], star[1], star[2], 0, 2 * kPi);
        cairo_fill(cr);
    }
}

// The rocket's fading trail from the town up to the burst.
void PaintTrail(cairo_t* cr)
{
    cairo_pattern_t* trail = cairo_pattern_create_linear(0, kSkylineY, 0, kBurstY + 20);
    cairo_pattern_add_color_stop_rgba(trail, 0.0, 1.0, 0.8, 0.5, 0.0);
    cairo_pattern_add_color_stop_rgba(trail, 1.0, 1.0, 0.85, 0.6, 0.7);
    cairo_set_source(cr, trail);
    cairo_set_line_width(cr, 3.0);
    cairo_move_to(cr, kBurstX + 6, kSkylineY);
    cairo_curve_to(cr, kBurstX + 4, 170, kBurstX + 1, 140, kBurstX, kBurstY + 20);
    cairo_stroke(cr);
    cairo_pattern_destroy(trail);
}

// Rays of sparks in two colours, each fading in from the centre to a bright head, over a white core.
void PaintBurst(cairo_t* cr)
{
    const double colours[2][3] = {{1.0, 0.78, 0.25}, {1.0, 0.35, 0.55}};
    constexpr int kRays = 20;
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < kRays; ++i) {
        const double angle = 2 * kPi * i / kRays + 0.1;
        const double length = i % 2 == 0 ? 78.0 : 60.0;
        const double* c = colours[i % 2];
        const double dx = std::cos(angle), dy = std::sin(angle);
        const double x0 = kBurstX + dx * 16, y0 = kBurstY + dy * 16;
        const double x1 = kBurstX + dx * length, y1 = kBurstY + dy * length;
        cairo_pattern_t* ray = cairo_pattern_create_linear(x0, y0, x1, y1);
        cairo_pattern_add_color_stop_rgba(ray, 0.0, c[0], c[1], c[2], 0.0);
        cairo_pattern_add_color_stop_rgba(ray, 1.0, c[0], c[1], c[2], 0.95);
        cairo_set_source(cr, ray);
        cairo_set_line_width(cr, 6.0);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
        cairo_pattern_destroy(ray);
        cairo_set_source_rgba(cr, 1.0, 0.97, 0.9, 0.9);
        cairo_arc(cr, x1, y1, 4.5, 0, 2 * kPi);
        cairo_fill(cr);
    }
    cairo_pattern_t* core = cairo_pattern_create_radial(kBurstX, kBurstY, 0, kBurstX, kBurstY, 40);
    cairo_pattern_add_color_stop_rgba(core, 0.0, 1.0, 1.0, 0.95, 1.0);
    cairo_pattern_add_color_stop_rgba(core, 0.3, 1.0, 0.85, 0.6, 0.6);
    cairo_pattern_add_color_stop_rgba(core, 1.0, 1.0, 0.6, 0.4, 0.0);
    cairo_set_source(cr, core);
    cairo_arc(cr, kBurstX, kBurstY, 40, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// A dark row of buildings with a few lit windows, down to the rim of the sky.
void PaintTown(cairo_t* cr)
{
    // The first and the last reach far out for the maskable square; the round sky hides that.
    const double blocks[][3] = {{-kUnits, 30 + kUnits, 18}, {30, 22, 30},  {52, 26, 12}, {78, 20, 24},
                                {98, 28, 8},    {126, 24, 20}, {150, 30, 34}, {180, 22, 14},
                                {202, 26, 26},  {228, 10, 10}, {238, kUnits, 20}};
    cairo_set_source_rgb(cr, 0.02, 0.02, 0.04);
    // Down past the drawing's edge, so a smaller town on a full square still reaches its bottom.
    for (const auto& block : blocks) cairo_rectangle(cr, block[0], kSkylineY - block[2], block[1], 2 * kUnits);
    cairo_fill(cr);
    const double windows[][2] = {{36, 176}, {44, 186}, {84, 184}, {156, 170}, {164, 180}, {208, 182}};
    cairo_set_source_rgb(cr, 0.95, 0.8, 0.45);
    for (const auto& window : windows) cairo_rectangle(cr, window[0], window[1], 5, 6);
    cairo_fill(cr);
}

// The icon at `pixels` × `pixels`: everything clipped to the round sky, with a faint rim so it
// stands out on dark panels too. A maskable icon is the whole square: the sky and the town to its
// edges, the round picture shrunk into the circle that every launcher's mask keeps (40 % of the
// side from the centre).
Raster DrawIcon(int pixels, bool maskable = false)
{
    cairo_surface_t* canvas = NewCanvas(pixels, pixels);
    cairo_t* cr = cairo_create(canvas);
    cairo_scale(cr, pixels / kUnits, pixels / kUnits);
    if (maskable) {
        const double shrink = 0.4 * kUnits / kRadius;
        cairo_translate(cr, kCentre, kCentre);
        cairo_scale(cr, shrink, shrink);
        cairo_translate(cr, -kCentre, -kCentre);
    } else {
        cairo_arc(cr, kCentre, kCentre, kRadius, 0, 2 * kPi);
        cairo_clip(cr);
    }
    PaintSky(cr);
    PaintTrail(cr);
    PaintBurst(cr);
    PaintTown(cr);
    if (!maskable) {
        cairo_reset_clip(cr);
        cairo_set_source_rgba(cr, 0.75, 0.7, 0.9, 0.5);
        cairo_set_line_width(cr, 3.0);
        cairo_arc(cr, kCentre, kCentre, kRadius - 1.5, 0, 2 * kPi);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    Raster icon = RasterFromCanvas(canvas);
    cairo_surface_destroy(canvas);
    return icon;
}

bool WriteIcons(const std::string& folder)
{
    std::string error;
    for (int size : kSizes) {
        const std::string side = std::to_string(size);
        const std::string apps = folder + "/hicolor/" + side + "x" + side + "/apps";
        std::error_code ignored;
        std::filesystem::create_directories(apps, ignored);
        if (!WriteUprightPng(DrawIcon(size), apps + "/vespera.png", error)) {
            std::fprintf(stderr, "vespera_icongen: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

bool WritePageIcons(const std::string& folder)
{
    struct PageIcon {
        const char* file;
        int size;
        bool maskable;
    };
    const PageIcon icons[] = {{"icon-48.png", 48, false},
                              {"icon-192.png", 192, false},
                              {"icon-512.png", 512, false},
                              {"icon-maskable-512.png", 512, true},
                              {"apple-touch-icon.png", 180, true}};
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string error;
    for (const PageIcon& icon : icons)
        if (!WriteUprightPng(DrawIcon(icon.size, icon.maskable), folder + "/" + icon.file, error)) {
            std::fprintf(stderr, "vespera_icongen: %s\n", error.c_str());
            return false;
        }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool page = argc == 3 && std::string(argv[1]) == "--page";
    if (argc != 2 && !page) {
        std::fprintf(stderr, "usage: %s [--page] DIR\n", argv[0]);
        return 2;
    }
    return (page ? WritePageIcons(argv[2]) : WriteIcons(argv[1])) ? 0 : 1;
}
