// The layer's geometry, the same for every backend: the whole surface, and the
// phone box inside it.
#include "Platform/GLSurface.h"

#include <algorithm>

namespace Platform {

void Layer::FitInto(int windowWidth, int windowHeight) {
  width_ = windowWidth;
  height_ = windowHeight;
  // Whole pixels in exactly 2:3, so a 2:3 surface is its own box.
  const int unit = std::max(1, std::min(windowWidth / 2, windowHeight / 3));
  box_.width = unit * 2;
  box_.height = unit * 3;
  box_.x = (windowWidth - box_.width) / 2;
  box_.y = (windowHeight - box_.height) / 2;
}

}  // namespace Platform
