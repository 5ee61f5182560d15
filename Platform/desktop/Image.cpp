// Images through libpng: decoding any PNG to RGBA 8-bit, writing screenshots.
#include "Platform/Image.h"


#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace Platform {
namespace {

// Read cursor over the caller's bytes, which are borrowed, not copied. The offset never passes
// size, so size - offset cannot wrap below zero.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "unexpected end of data");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

// Keeps only the first message, then jumps back to the setjmp in Decode; libpng requires that an
// error handler never return.
void ReportError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error != nullptr && error->empty()) *error = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Every colour type and depth to 8-bit RGBA.
void RequestRGBA8(png_structp png, png_infop info) {
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // These calls only register conversions; png_read_update_info below puts them into effect, so it
  // has to come last.
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Pictures with neither an alpha channel nor a tRNS chunk get a fourth byte of 255, fully
  // opaque.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// libpng's longjmp must not cross C++ objects with destructors, so the decode keeps
// only plain locals between setjmp and the calls that may fail.
bool Decode(png_structp png, png_infop info, size_t fileSize, Image* image, std::vector<png_bytep>* rows) {
  // An error raised in any call below lands here a second time with a nonzero value. The row
  // vector belongs to the caller, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  // Deflate cannot expand more than about 1032:1, so a header that claims more pixel
  // data than the file could hold is a lie: refuse it before allocating for it.
  const double filtered = (png_get_rowbytes(png, info) + 1.0) * png_get_image_height(png, info);
  // The added 1 is each row's filter byte. A 1000-byte file may claim up to 1,100,000 bytes; a
  // 1000 x 1000 8-bit RGBA header claims 4001 * 1000 = 4,001,000 and is refused.
  if (filtered > static_cast<double>(fileSize) * 1100.0) png_error(png, "image size exceeds the file's data");
  RequestRGBA8(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
    png_error(png, "unsupported pixel layout");
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.resize(static_cast<size_t>(width) * height * 4);
  rows->resize(height);
  // The row pointers aim into pixels, so it must already have its final size and not be resized
  // until the read ends.
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = image->pixels.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool DecodePNGMemory(const uint8_t* data, size_t size, Image* image, std::string* error) {
  std::string reason;
  *image = Image();
  // The size test comes first because png_sig_cmp reads eight bytes.
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    if (error) *error = "not a PNG file";
    return false;
  }
  // ReportError receives the address of reason, which therefore has to outlive png.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, ReportError, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  MemoryReader reader{data, size, 0};
  png_set_read_fn(png, &reader, ReadFromMemory);
  std::vector<png_bytep> rows;
  const bool ok = Decode(png, info, size, image, &rows);
  // Runs on success and failure alike, since Decode returns normally even after a jump.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    *image = Image();
    if (error) *error = reason.empty() ? "corrupt PNG file" : reason;
    return false;
  }
  PremultiplyAlpha(&image->pixels);
  return true;
}

bool EncodePNG(int width, int height, const uint8_t* rgba, std::vector<uint8_t>* png, std::string* error) {
  png_image out;
  std::memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(width);
  out.height = static_cast<png_uint_32>(height);
  out.format = PNG_FORMAT_RGBA;
  // Asked first for the size, then for the bytes.
  png_alloc_size_t size = 0;
  // This libpng macro takes the address of out and size itself, hence no ampersands. Rows are
  // tightly packed, width * 4 bytes apart.
  if (png_image_write_get_memory_size(out, size, 0, rgba, width * 4, nullptr)) {
    png->resize(size);
    if (png_image_write_to_memory(&out, png->data(), &size, 0, rgba, width * 4, nullptr)) {
      // The second call sets size to the bytes actually written, so the buffer is cut to that.
      png->resize(size);
      return true;
    }
  }
  if (error) *error = out.message[0] != '\0' ? out.message : "cannot encode the picture";
  png_image_free(&out);
  png->clear();
  return false;
}

}  // namespace Platform
