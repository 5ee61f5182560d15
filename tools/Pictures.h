// The show's 19 pictures, each drawn upright at the size its file will have.
#pragma once

#include "Raster.h"

#include <string>
#include <vector>

struct Picture {
    std::string file;  // resource file name, e.g. "Sprite.png"
    Raster raster;
};

// Sprite.png, Sprite2.png, the backdrop Rocket.png and the pictures beside it, backdrop_left.png
// and backdrop_right.png.
std::vector<Picture> DrawGlows();

// bar.png and the ten white button glyphs.
std::vector<Picture> DrawButtons();

// help.png, help_touch.png (no keys, for a touch screen alone) and splash_screen.png; the information screen names `version` and `webAddress`.
std::vector<Picture> DrawScreens(const std::string& version, const std::string& webAddress);
