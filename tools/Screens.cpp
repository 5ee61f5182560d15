// The help picture and the information screen. Both are 32 × 32 overlay units drawn so that the
// screen shows their left 20 and lower 30 units: 320 × 480 points starting 2 units (32 points)
// below the picture's top edge. They are drawn here in screen points at 2 pixels per point, and
// the show adds them to the scene (additive blending), so they brighten and never darken.

#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kScreenPixels = 1024;
constexpr double kPixelsPerPoint = 2.0;
constexpr double kHiddenTop = 32.0;  // points above the screen's top edge

struct Colour {
    double r, g, b, a;
};
constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kGold{1.0, 0.84, 0.5, 1};
constexpr Colour kSky{0.62, 0.8, 1.0, 1};
constexpr Colour kDim{0.78, 0.8, 0.86, 1};

void Use(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// A canvas whose user space is the screen in points, origin at its top left, y down.
cairo_t* ScreenPainter(cairo_surface_t* canvas)
{
    cairo_t* cr = cairo_create(canvas);
    cairo_scale(cr, kPixelsPerPoint, kPixelsPerPoint);
    cairo_translate(cr, 0, kHiddenTop);
    // Unhinted outlines: the same shapes whatever the font configuration says about hinting.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    return cr;
}

Picture FinishScreen(const char* file, cairo_surface_t* canvas, cairo_t* cr)
{
    cairo_destroy(cr);
    Picture picture{file, RasterFromCanvas(canvas)};
    cairo_surface_destroy(canvas);
    return picture;
}

enum class Align { Left, Centre };

constexpr double kScreenWidth = 320.0;
constexpr double kMargin = 3.0;  // closest that text comes to the screen's sides

// Text in DejaVu Sans with its baseline at y, kept inside the screen's width.
void Text(cairo_t* cr, const std::string& text, double x, double y, double size, bool bold,
          const Colour& colour, Align align = Align::Left)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    double left = align == Align::Centre ? x - extents.x_advance / 2.0 : x;
    left = std::clamp(left, kMargin, kScreenWidth - kMargin - extents.x_advance);
    Use(cr, colour);
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, text.c_str());
}

void Arrow(cairo_t* cr, double x0, double y0, double x1, double y1, double head)
{
    const double angle = std::atan2(y1 - y0, x1 - x0);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_move_to(cr, x1 - head * std::cos(angle - 0.5), y1 - head * std::sin(angle - 0.5));
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x1 - head * std::cos(angle + 0.5), y1 - head * std::sin(angle + 0.5));
    cairo_stroke(cr);
}

// Help icons, each centred on (x, y) within about 40 × 40 points.
void TapIcon(cairo_t* cr, double x, double y)
{
    cairo_arc(cr, x, y, 5.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.8);
    for (double radius : {10.0, 15.5}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, radius, 0, 2 * kPi);
        cairo_stroke(cr);
    }
}

void DragIcon(cairo_t* cr, double x, double y)
{
    cairo_arc(cr, x, y, 5.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.2);
    Arrow(cr, x - 8.0, y, x - 19.0, y, 6.0);
    Arrow(cr, x + 8.0, y, x + 19.0, y, 6.0);
    Arrow(cr, x, y - 8.0, x, y - 17.0, 5.0);
    Arrow(cr, x, y + 8.0, x, y + 17.0, 5.0);
}

void PinchIcon(cairo_t* cr, double x, double y)
{
    for (double side : {-1.0, 1.0}) {
        cairo_arc(cr, x + side * 5.5, y - side * 5.5, 4.0, 0, 2 * kPi);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 2.2);
    Arrow(cr, x + 10.0, y - 10.0, x + 18.0, y - 18.0, 6.0);
    Arrow(cr, x - 10.0, y + 10.0, x - 18.0, y + 18.0, 6.0);
}

// A phone tipped to one side, with the way it turns: the tilt itself, for a touch screen.
void PhoneTiltIcon(cairo_t* cr, double x, double y)
{
    cairo_save(cr);
    cairo_translate(cr, x, y + 2.0);
    cairo_rotate(cr, 0.35);
    cairo_set_line_width(cr, 1.8);
    RoundedRect(cr, -7.5, -13.0, 15.0, 26.0, 3.0);
    cairo_stroke(cr);
    cairo_arc(cr, 0, 9.5, 1.4, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_set_line_width(cr, 1.8);
    cairo_arc(cr, x, y + 2.0, 18.0, -kPi * 0.85, -kPi * 0.55);
    cairo_stroke(cr);
    const double end = -kPi * 0.55, tipX = x + 18.0 * std::cos(end), tipY = y + 2.0 + 18.0 * std::sin(end);
    cairo_move_to(cr, tipX - 5.0, tipY - 2.5);
    cairo_line_to(cr, tipX, tipY);
    cairo_line_to(cr, tipX - 4.0, tipY + 4.0);
    cairo_stroke(cr);
}

// Four arrow keys, the device tilt's keyboard stand-in.
void KeysIcon(cairo_t* cr, double x, double y)
{
    const double key = 11.0, gap = 1.8;
    const double places[4][2] = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}};
    const double arrowAngles[4] = {-kPi / 2, kPi, kPi / 2, 0};
    cairo_set_line_width(cr, 1.5);
    for (int k = 0; k < 4; ++k) {
        const double cx = x + places[k][0] * (key + gap), cy = y + 6.0 + places[k][1] * (key + gap);
        RoundedRect(cr, cx - key / 2, cy - key / 2, key, key, 2.0);
        cairo_stroke(cr);
        const double a = arrowAngles[k];
        cairo_move_to(cr, cx + 3.2 * std::cos(a), cy + 3.2 * std::sin(a));
        cairo_line_to(cr, cx + 2.6 * std::cos(a + 2.3), cy + 2.6 * std::sin(a + 2.3));
        cairo_line_to(cr, cx + 2.6 * std::cos(a - 2.3), cy + 2.6 * std::sin(a - 2.3));
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

using Icon = void (*)(cairo_t*, double, double);

struct HelpRow {
    Icon icon;
    const char* action;
    const char* result;
};

// With a keyboard (help.png) the picture names the wheel and the keys too; a touch
// screen alone (help_touch.png) gets only what fingers and a tilt do.
Picture Help(bool keyboard)
{
    cairo_surface_t* canvas = NewCanvas(kScreenPixels, kScreenPixels);
    cairo_t* cr = ScreenPainter(canvas);
    Text(cr, "How to play", 160, 62, 26, true, kGold, Align::Centre);

    const HelpRow rows[] = {
        {TapIcon, "Tap the sky", "to launch a firework"},
        {DragIcon, "Drag", "to look around"},
        {PinchIcon, keyboard ? "Pinch or scroll" : "Pinch", "to zoom in and out"},
        keyboard ? HelpRow{KeysIcon, "Tilt or arrow keys", "to roll and pitch the view"}
                 : HelpRow{PhoneTiltIcon, "Tilt", "to roll and pitch the view"},
    };
    double y = 122;
    for (const HelpRow& row : rows) {
        Use(cr, kSky);
        row.icon(cr, 40, y);
        Text(cr, row.action, 74, y - 2, 17, true, kWhite);
        Text(cr, row.result, 74, y + 17, 14, false, kDim);
        y += 66;
    }
    if (keyboard) {
        Text(cr, "Keys: Space launches, + and \u2212 zoom;", 160, 378, 12, false, kDim, Align::Centre);
        Text(cr, "S, L, T, P and I work the buttons below", 160, 394, 12, false, kDim, Align::Centre);
    }

    // Labels over the five buttons of the bar (centres in points; the bar starts at y = 440).
    const struct {
        double x;
        const char* label;
    } buttons[] = {{16, "sound"}, {86.4, "lock"}, {160, "time"}, {233.6, "pause"}, {304, "info"}};
    for (const auto& button : buttons) {
        Text(cr, button.label, button.x, 426, 10, true, kGold, Align::Centre);
        cairo_set_line_width(cr, 1.3);
        Arrow(cr, button.x, 429.5, button.x, 437.5, 3.0);
    }
    return FinishScreen(keyboard ? "help.png" : "help_touch.png", canvas, cr);
}

// A small burst of rays as the information screen's emblem.
void Emblem(cairo_t* cr, double x, double y)
{
    const int rays = 24;
    for (int k = 0; k < rays; ++k) {
        const double angle = k * 2 * kPi / rays;
        const double inner = 9.0, outer = k % 2 ? 30.0 : 40.0;
        cairo_set_line_width(cr, k % 2 ? 1.6 : 2.2);
        Use(cr, k % 2 ? kSky : kGold);
        cairo_move_to(cr, x + inner * std::cos(angle), y + inner * std::sin(angle));
        cairo_line_to(cr, x + outer * std::cos(angle), y + outer * std::sin(angle));
        cairo_stroke(cr);
        Use(cr, kWhite);
        cairo_arc(cr, x + (outer + 4.0) * std::cos(angle), y + (outer + 4.0) * std::sin(angle),
                  k % 2 ? 1.2 : 1.7, 0, 2 * kPi);
        cairo_fill(cr);
    }
    cairo_arc(cr, x, y, 4.0, 0, 2 * kPi);
    cairo_fill(cr);
}

Picture Splash(const std::string& version, const std::string& webAddress)
{
    cairo_surface_t* canvas = NewCanvas(kScreenPixels, kScreenPixels);
    cairo_t* cr = ScreenPainter(canvas);

    // A faint glass panel behind the text.
    RoundedRect(cr, 14, 30, 292, 372, 14);
    cairo_set_source_rgba(cr, 0.14, 0.2, 0.42, 0.7);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgba(cr, 0.6, 0.75, 1.0, 0.55);
    cairo_stroke(cr);

    Text(cr, "Vespera", 160, 98, 46, true, kGold, Align::Centre);
    Text(cr, "An interactive fireworks show", 160, 126, 15, false, kWhite, Align::Centre);
    Emblem(cr, 160, 210);
    Text(cr, "Version " + version, 160, 296, 15, true, kWhite, Align::Centre);
    Text(cr, "Code, pictures and sounds: the Vespera team", 160, 326, 11.5, false, kDim, Align::Centre);
    Text(cr, "Built with SDL, OpenGL ES, OpenAL Soft, libpng, cairo", 160, 342, 10, false, kDim,
         Align::Centre);
    Text(cr, "Tap anywhere to close", 160, 382, 12, false, kSky, Align::Centre);

    // The web page button fills the screen's 50 < x < 270, 418 < y < 448 points.
    RoundedRect(cr, 52, 420, 216, 26, 13);
    cairo_set_source_rgba(cr, 0.95, 0.62, 0.22, 0.75);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    Use(cr, kGold);
    cairo_stroke(cr);
    Text(cr, "visit the web page", 160, 438, 14, true, kWhite, Align::Centre);
    Text(cr, webAddress, 160, 465, 11, false, kDim, Align::Centre);
    return FinishScreen("splash_screen.png", canvas, cr);
}

} // namespace

std::vector<Picture> DrawScreens(const std::string& version, const std::string& webAddress)
{
    std::vector<Picture> pictures;
    pictures.push_back(Help(true));
    pictures.push_back(Help(false));
    pictures.push_back(Splash(version, webAddress));
    return pictures;
}
