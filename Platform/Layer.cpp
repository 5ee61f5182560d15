// The layer's geometry, the same for every backend: the whole surface, and the
// phone box inside it.
#include "Platform/GLSurface.h"

#include <algorithm>

namespace Platform {

void Layer::FitInto(int windowWidth, int windowHeight) {
  FitInto(windowWidth, windowHeight, {0, 0, windowWidth, windowHeight}, TallBox::Centred);
}

void Layer::FitInto(int windowWidth, int windowHeight, const PixelRect& safeArea, TallBox tall) {
  width_ = windowWidth;
  height_ = windowHeight;
  // Whole pixels in exactly 2:3, so a 2:3 surface is its own box. A safe area that is
  // empty or reaches past the surface is the whole surface.
  PixelRect area = safeArea;
  if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 || area.x + area.width > windowWidth ||
      area.y + area.height > windowHeight)
    area = {0, 0, windowWidth, windowHeight};
  const int unit = std::max(1, std::min(area.width / 2, area.height / 3));
  box_.width = unit * 2;
  box_.height = unit * 3;
  box_.x = area.x + (area.width - box_.width) / 2;
  const int spare = area.height - box_.height;
  box_.y = area.y + (tall == TallBox::Bottom ? spare : spare / 2);
}

}  // namespace Platform
