// The parts of the image unit that every decoder shares: files, names, alpha.
#include "Platform/Bundle.h"
#include "Platform/Image.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace Platform {

void PremultiplyAlpha(std::vector<uint8_t>* pixels) {
  std::vector<uint8_t>& p = *pixels;
  for (size_t i = 0; i + 3 < p.size(); i += 4) {
    const unsigned a = p[i + 3];
    if (a == 255) continue;
    if (a == 0) {  // what the sum below makes of it, without the divisions
      p[i] = p[i + 1] = p[i + 2] = 0;
      continue;
    }
    for (int c = 0; c < 3; ++c) p[i + c] = static_cast<uint8_t>((p[i + c] * a + 127) / 255);
  }
}

bool DecodePNGFile(const std::string& path, Image* image, std::string* error) {
  *image = Image();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  // A picture the show can use is far smaller; a huge (or sparse) file is refused
  // before it is read.
  struct stat st;
  if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxImageFileBytes) {
    if (error) *error = "not a picture the show can use: " + path;
    return false;
  }
  // Straight into a buffer of the file's size: no copy through a chunk, no zeroing
  // (the browser's start-up reads megabytes of pictures).
  const size_t size = static_cast<size_t>(st.st_size);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  const size_t n = std::fread(bytes.get(), 1, size, file.get());
  return DecodePNGMemory(bytes.get(), n, image, error);
}

bool ImageNamed(const char* name, Image* image) {
  const std::string path = PathForResource(name, nullptr);
  if (path.empty()) return false;
  std::string error;
  return DecodePNGFile(path, image, &error);
}

}  // namespace Platform
