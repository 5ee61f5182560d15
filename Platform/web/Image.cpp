// Images in a browser build: stb_image decodes the PNGs (libpng has no build for
// the browser here), stb_image_write encodes screenshots.
#include "Platform/Image.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <climits>
#include <cstring>

namespace Platform {

static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide, "the decoder refuses what the desktop's refuses");

bool DecodePNGMemory(const uint8_t* data, size_t size, Image* image, std::string* error) {
  *image = Image();
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (data == nullptr || size < 8 || size > INT_MAX || std::memcmp(data, kSignature, 8) != 0) {
    if (error) *error = "not a PNG file";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (pixels == nullptr) {
    if (error) *error = std::string("corrupt PNG file (") + stbi_failure_reason() + ")";
    return false;
  }
  image->width = w;
  image->height = h;
  image->pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  PremultiplyAlpha(&image->pixels);
  return true;
}

bool EncodePNG(int width, int height, const uint8_t* rgba, std::vector<uint8_t>* png, std::string* error) {
  png->clear();
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, png, width, height, 4, rgba, width * 4)) {
    png->clear();
    if (error) *error = "cannot encode the picture";
    return false;
  }
  return true;
}

}  // namespace Platform
