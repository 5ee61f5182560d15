/*
 * Decodes the application's PNG icon, turns its premultiplied colours back to straight alpha and
 * hands it to SDL as the window's icon, giving up silently at the first failure.
 */
#include "Platform/desktop/WindowIcon.h"

#include "Platform/Bundle.h"
#include "Platform/Image.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace Platform {

std::string WindowIconPath() { return ResourceDirectory() + "/../icons/hicolor/128x128/apps/vespera.png"; }

void SetWindowIcon(SDL_Window* window) {
  Image icon;
  std::string error;
  if (window == nullptr || !DecodePNGFile(WindowIconPath(), &icon, &error)) return;
  // The window manager blends the icon itself: it wants straight alpha.
  for (size_t i = 0; i + 3 < icon.pixels.size(); i += 4) {
    const unsigned alpha = icon.pixels[i + 3];
    // Alpha 0 would divide by zero and 255 changes nothing. Otherwise the division rounds: colour
    // 64 at alpha 128 becomes 128.
    if (alpha == 0 || alpha == 255) continue;
    for (size_t k = i; k < i + 3; ++k)
      icon.pixels[k] = static_cast<uint8_t>(std::min(255u, (icon.pixels[k] * 255u + alpha / 2) / alpha));
  }
  // The surface borrows the pixels, so icon must outlive it.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                            icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace Platform
