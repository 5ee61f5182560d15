// Images in a browser build: stb_image decodes the PNGs (libpng has no build for
// the browser here), stb_image_write encodes screenshots. The page's own pictures are
// stored unfiltered and uncompressed (vespera_resgen --page; the server's transfer
// compression packs them): their rows are copied straight out of the file.
#include "Platform/Image.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace Platform {

static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide, "the decoder refuses what the desktop's refuses");

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// An 8-bit RGBA picture in one IDAT chunk whose zlib stream holds only stored blocks
// and whose rows all have filter 0: its pixels, straight; false for any other PNG,
// which stb_image then reads. CRCs and the zlib checksum go unchecked, as stb_image
// leaves them.
bool CopyStoredPNG(const uint8_t* data, size_t size, Image* image) {
  size_t at = 8;
  int width = 0, height = 0;
  const uint8_t* stream = nullptr;
  size_t streamSize = 0;
  while (at + 12 <= size) {
    const uint32_t length = BigEndian32(data + at);
    const uint8_t* body = data + at + 8;
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IHDR", 4) == 0) {
      if (length != 13 || body[8] != 8 || body[9] != 6 || body[12] != 0) return false;
      width = static_cast<int>(BigEndian32(body));
      height = static_cast<int>(BigEndian32(body + 4));
    } else if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
      if (stream != nullptr) return false;
      stream = body;
      streamSize = length;
    }
    at += 12 + size_t(length);
  }
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || stream == nullptr ||
      streamSize < 2 || (stream[0] & 0x0f) != 8 || (stream[1] & 0x20) != 0)
    return false;
  const size_t stride = size_t(width) * 4, total = (stride + 1) * size_t(height);
  if (total > streamSize) return false;  // stored, the rows take at least their own size
  std::vector<uint8_t> pixels;
  pixels.reserve(stride * size_t(height));
  size_t next = 2, row = 0;  // the next block's header in the stream; the scanline byte reached
  bool last = false;
  while (!last && row < total) {
    if (next + 5 > streamSize || (stream[next] & 0x06) != 0) return false;  // not a stored block
    last = stream[next] & 1;
    const size_t length = stream[next + 1] | (size_t(stream[next + 2]) << 8);
    const uint8_t* block = stream + next + 5;
    if (length > streamSize - next - 5) return false;
    for (size_t i = 0; i < length && row < total;) {
      const size_t column = row % (stride + 1);
      if (column == 0) {
        if (block[i] != 0) return false;  // a filtered row
        ++i;
        ++row;
        continue;
      }
      const size_t run = std::min(length - i, stride + 1 - column);
      pixels.insert(pixels.end(), block + i, block + i + run);
      i += run;
      row += run;
    }
    next += 5 + length;
  }
  if (row != total) return false;
  image->width = width;
  image->height = height;
  image->pixels = std::move(pixels);
  PremultiplyAlpha(&image->pixels);
  return true;
}

}  // namespace

bool DecodePNGMemory(const uint8_t* data, size_t size, Image* image, std::string* error) {
  *image = Image();
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (data == nullptr || size < 8 || size > INT_MAX || std::memcmp(data, kSignature, 8) != 0) {
    if (error) *error = "not a PNG file";
    return false;
  }
  if (CopyStoredPNG(data, size, image)) return true;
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
