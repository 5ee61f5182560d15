// The button bar and the ten button glyphs: white shapes on transparent ground, 64 × 64 pixels
// for a 32 × 32 point button, so a window at twice the scale still shows them pixel for pixel.

#include "Pictures.h"

#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kGlyphPixels = 64;
constexpr double kGlyphPoints = 32.0;
constexpr double kLine = 2.4;  // stroke width in points

using GlyphPainter = std::function<void(cairo_t*)>;

// Runs `paint` on a white pen in a 32 × 32 point space, y down, and keeps the result.
Picture Glyph(const char* file, const GlyphPainter& paint)
{
    cairo_surface_t* canvas = NewCanvas(kGlyphPixels, kGlyphPixels);
    cairo_t* cr = cairo_create(canvas);
    cairo_scale(cr, kGlyphPixels / kGlyphPoints, kGlyphPixels / kGlyphPoints);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, kLine);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    paint(cr);
    cairo_destroy(cr);
    Picture picture{file, RasterFromCanvas(canvas)};
    cairo_surface_destroy(canvas);
    return picture;
}

// Speaker body and cone, facing right, on the left half of the button.
void Speaker(cairo_t* cr)
{
    cairo_move_to(cr, 5.0, 12.5);
    cairo_line_to(cr, 9.5, 12.5);
    cairo_line_to(cr, 15.5, 7.0);
    cairo_line_to(cr, 15.5, 25.0);
    cairo_line_to(cr, 9.5, 19.5);
    cairo_line_to(cr, 5.0, 19.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void SoundOn(cairo_t* cr)
{
    Speaker(cr);
    for (double radius : {4.5, 8.5}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 15.5, 16.0, radius + 1.5, -kPi / 4, kPi / 4);
        cairo_stroke(cr);
    }
}

void SoundOff(cairo_t* cr)
{
    Speaker(cr);
    cairo_move_to(cr, 19.5, 12.5);
    cairo_line_to(cr, 26.5, 19.5);
    cairo_move_to(cr, 26.5, 12.5);
    cairo_line_to(cr, 19.5, 19.5);
    cairo_stroke(cr);
}

// A padlock; `open` lifts the shackle and swings it clear of the body's right side.
void Padlock(cairo_t* cr, bool open)
{
    const double lift = open ? 2.5 : 0.0;
    const double centre = open ? 21.5 : 16.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre, 11.0 - lift, 5.0, kPi, 2 * kPi);
    cairo_line_to(cr, centre + 5.0, open ? 11.0 - lift : 15.0);
    cairo_move_to(cr, centre - 5.0, 11.0 - lift);
    cairo_line_to(cr, centre - 5.0, 15.0);
    cairo_stroke(cr);

    RoundedRect(cr, 7.0, 14.5, 18.0, 13.0, 2.0);
    cairo_fill(cr);
    // Keyhole, cut out of the body.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, 16.0, 19.8, 1.9, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_rectangle(cr, 15.1, 20.0, 1.8, 4.5);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// A clock face with its hour hand at `hour` and its minute hand at twelve.
void Clock(cairo_t* cr, int hour)
{
    const double cx = 16.0, cy = 16.0, radius = 12.5;
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
    cairo_stroke(cr);
    for (int tick = 0; tick < 12; ++tick) {
        const double angle = tick * kPi / 6.0;
        const double inner = tick % 3 == 0 ? radius - 3.6 : radius - 2.4;
        cairo_set_line_width(cr, tick % 3 == 0 ? 1.8 : 1.1);
        cairo_move_to(cr, cx + std::sin(angle) * inner, cy - std::cos(angle) * inner);
        cairo_line_to(cr, cx + std::sin(angle) * (radius - 1.2), cy - std::cos(angle) * (radius - 1.2));
        cairo_stroke(cr);
    }
    const double hourAngle = (hour % 12) * kPi / 6.0;
    cairo_set_line_width(cr, 2.0);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx, cy - 9.0);  // minute hand
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3.0);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + std::sin(hourAngle) * 6.0, cy - std::cos(hourAngle) * 6.0);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, 2.0, 0, 2 * kPi);
    cairo_fill(cr);
}

// Two bars: the picture shown while the show runs, when a press pauses it.
void PauseBars(cairo_t* cr)
{
    RoundedRect(cr, 8.5, 7.0, 5.5, 18.0, 1.2);
    RoundedRect(cr, 18.0, 7.0, 5.5, 18.0, 1.2);
    cairo_fill(cr);
}

// A triangle: the picture shown while the show is paused, when a press resumes it.
void PlayTriangle(cairo_t* cr)
{
    cairo_set_line_width(cr, 2.0);
    cairo_move_to(cr, 10.0, 7.0);
    cairo_line_to(cr, 25.0, 16.0);
    cairo_line_to(cr, 10.0, 25.0);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void Info(cairo_t* cr)
{
    cairo_arc(cr, 16.0, 16.0, 12.5, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_arc(cr, 16.0, 9.8, 1.9, 0, 2 * kPi);
    cairo_fill(cr);
    RoundedRect(cr, 14.4, 13.5, 3.2, 10.5, 0.8);
    cairo_fill(cr);
    cairo_rectangle(cr, 12.5, 22.6, 7.0, 1.6);  // foot
    cairo_rectangle(cr, 12.5, 13.5, 3.0, 1.5);  // head serif
    cairo_fill(cr);
}

// A smoked-glass strip across the screen with a bright upper rim. The show draws it additively,
// so dim colours and modest alpha read as translucency.
Picture Bar()
{
    const int width = 512, height = 64;
    return {"bar.png", ShadePixels(width, height, 1, [&](double, double v, double* c) {
                const double rim = std::exp(-std::pow((v * height - 1.5) / 1.2, 2.0));
                const double glass = 0.52 - 0.12 * v;
                c[0] = 0.55 + 0.45 * rim;
                c[1] = 0.60 + 0.40 * rim;
                c[2] = 0.75 + 0.25 * rim;
                c[3] = glass + (0.62 - glass) * rim;
            })};
}

} // namespace

std::vector<Picture> DrawButtons()
{
    std::vector<Picture> pictures;
    pictures.push_back(Bar());
    pictures.push_back(Glyph("sound_on.png", SoundOn));
    pictures.push_back(Glyph("sound_off.png", SoundOff));
    pictures.push_back(Glyph("camera_lock.png", [](cairo_t* cr) { Padlock(cr, false); }));
    pictures.push_back(Glyph("camera_unlock.png", [](cairo_t* cr) { Padlock(cr, true); }));
    pictures.push_back(Glyph("time_7.png", [](cairo_t* cr) { Clock(cr, 7); }));
    pictures.push_back(Glyph("time_9.png", [](cairo_t* cr) { Clock(cr, 9); }));
    pictures.push_back(Glyph("time_12.png", [](cairo_t* cr) { Clock(cr, 12); }));
    pictures.push_back(Glyph("info.png", Info));
    pictures.push_back(Glyph("play.png", PauseBars));
    pictures.push_back(Glyph("pause.png", PlayTriangle));
    return pictures;
}
