// vespera_sheet OUT.png COLUMNS ROWS_KEPT LABEL=PICTURE.png ...: the pictures' top
// ROWS_KEPT rows side by side in rows of COLUMNS, each with its label beneath, on
// black: the shells' contact sheet.
#include "Raster.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Loads every picture before drawing, because the sheet's size depends on their number and
// dimensions. Returns 2 for unusable arguments and 1 when a picture can't be read or the sheet
// can't be written.
int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: vespera_sheet OUT.png COLUMNS ROWS_KEPT LABEL=PICTURE.png ...\n");
        return 2;
    }
    // Text that is no number becomes 0, which the check after the loop turns away.
    const int columns = std::atoi(argv[2]), kept = std::atoi(argv[3]);
    struct Tile {
        std::string label;
        cairo_surface_t* picture;
    };
    std::vector<Tile> tiles;
    int width = 0, height = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        // Splits at the first equals sign, so a path may contain more of them but a label may not.
        const size_t equals = arg.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "vespera_sheet: %s is not LABEL=PICTURE\n", argv[i]);
            return 2;
        }
        cairo_surface_t* picture = cairo_image_surface_create_from_png(arg.substr(equals + 1).c_str());
        // Cairo reports a failed load through the surface's status, not a null pointer.
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "vespera_sheet: cannot read %s\n", arg.substr(equals + 1).c_str());
            return 1;
        }
        // Each picture replaces these values, so the last one sets the cell size for the whole
        // sheet.
        width = cairo_image_surface_get_width(picture);
        height = std::min(kept, cairo_image_surface_get_height(picture));
        tiles.push_back({arg.substr(0, equals), picture});
    }
    // Must precede the division by `columns` below.
    if (columns < 1 || height < 1) return 2;
    // Rounds up so a part-filled row gets its space: 5 tiles in 3 columns make (5 + 2) / 3 = 2
    // rows.
    const int labelHeight = 28, rows = (int(tiles.size()) + columns - 1) / columns;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * width, rows * (height + labelHeight));
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 16);
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Fills row by row: with 3 columns, tile 4 lands in column 1 of row 1, counting from 0.
        const double x = double(int(i) % columns * width), y = double(int(i) / columns * (height + labelHeight));
        cairo_set_source_surface(cr, tiles[i].picture, x, y);
        // The rectangle limits the paint to the cell, which cuts off the picture's rows below
        // `height`.
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, tiles[i].label.c_str(), &extents);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        // Centres the label by its advance: 60 wide in a 300 cell starts 120 in. The baseline sits
        // 20 pixels into the 28-pixel strip, leaving room for descenders.
        cairo_move_to(cr, x + (width - extents.x_advance) / 2, y + height + 20);
        cairo_show_text(cr, tiles[i].label.c_str());
        cairo_surface_destroy(tiles[i].picture);
    }
    cairo_destroy(cr);
    const cairo_status_t written = cairo_surface_write_to_png(sheet, argv[1]);
    cairo_surface_destroy(sheet);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "vespera_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
