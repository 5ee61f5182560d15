// Images: PNG files decoded by libpng into 8-bit RGBA with premultiplied alpha, top
// row first, whatever the file's colour type and bit depth. A file that is missing,
// not a PNG, truncated or of absurd size yields no image and a reason; the decoder
// never allocates more than the real pixel data needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, RGBA premultiplied, top row first
};

// Largest side accepted; larger claims are treated as corrupt.
constexpr int kMaxImageSide = 8192;
// The largest PNG file read: far past any picture the show draws.
constexpr long kMaxImageFileBytes = 64 << 20;

bool DecodePNGFile(const std::string& path, Image* image, std::string* error);
bool DecodePNGMemory(const uint8_t* data, size_t size, Image* image, std::string* error);

// The bundle image `name` ("Sprite.png"); false when it is missing or unreadable.
bool ImageNamed(const char* name, Image* image);

// RGBA rows with straight alpha to premultiplied alpha, in place.
void PremultiplyAlpha(std::vector<uint8_t>* pixels);

// Straight (non-premultiplied) RGBA rows, top row first, as the bytes of an 8-bit PNG.
bool EncodePNG(int width, int height, const uint8_t* rgba, std::vector<uint8_t>* png, std::string* error);

}  // namespace Platform
