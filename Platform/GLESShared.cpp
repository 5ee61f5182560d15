// The GL ES helpers that need only a current context, whatever made it.
#include "Platform/GLES.h"

#include <algorithm>
#include <cstring>

namespace Platform::GLES {

// Each backend points them at its own entry points once a context exists.
PFNGLGENFRAMEBUFFERSOESPROC GenFramebuffersOES;
PFNGLGENRENDERBUFFERSOESPROC GenRenderbuffersOES;
PFNGLBINDFRAMEBUFFEROESPROC BindFramebufferOES;
PFNGLBINDRENDERBUFFEROESPROC BindRenderbufferOES;
PFNGLRENDERBUFFERSTORAGEOESPROC RenderbufferStorageOES;
PFNGLFRAMEBUFFERRENDERBUFFEROESPROC FramebufferRenderbufferOES;
PFNGLFRAMEBUFFERTEXTURE2DOESPROC FramebufferTexture2DOES;
PFNGLGETRENDERBUFFERPARAMETERIVOESPROC GetRenderbufferParameterivOES;
PFNGLCHECKFRAMEBUFFERSTATUSOESPROC CheckFramebufferStatusOES;
PFNGLDELETEFRAMEBUFFERSOESPROC DeleteFramebuffersOES;
PFNGLDELETERENDERBUFFERSOESPROC DeleteRenderbuffersOES;

namespace {

// Whole-word match in the space-separated extension string.
bool HasExtensionIn(const char* all, const char* name) {
  const size_t n = std::strlen(name);
  for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool startOk = p == all || p[-1] == ' ';
    const bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace

void ReadPixelsTopRowFirst(int width, int height, std::vector<uint8_t>* pixels) {
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottomUp(row * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  pixels->resize(bottomUp.size());
  for (int y = 0; y < height; ++y)
    std::copy_n(bottomUp.data() + (height - 1 - y) * row, row, pixels->data() + y * row);
}

bool HasExtension(const char* name) {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions != nullptr && HasExtensionIn(extensions, name);
}

}  // namespace Platform::GLES
