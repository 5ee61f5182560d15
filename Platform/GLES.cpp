// OpenGL ES 1.1 through SDL2: the version check and the extension's entry points.
#include "Platform/GLES.h"

#include <SDL2/SDL.h>
#include <malloc.h>

#include <cstring>

namespace Platform::GLES {

namespace {

template <typename T>
bool Lookup(T& slot, const char* name) {
  slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return slot != nullptr;
}

}  // namespace

void KeepLargeAllocationsMapped() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

bool LoadFramebufferExtension(std::string* missing) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr || std::strncmp(version, "OpenGL ES-CM 1.", 15) != 0) {
    *missing = "OpenGL ES 1.1 (the context reports \"" + std::string(version ? version : "nothing") + "\")";
    return false;
  }
  if (!HasExtension("GL_OES_framebuffer_object")) {
    *missing = "the GL_OES_framebuffer_object extension";
    return false;
  }
  bool ok = true;
  ok &= Lookup(GenFramebuffersOES, "glGenFramebuffersOES");
  ok &= Lookup(GenRenderbuffersOES, "glGenRenderbuffersOES");
  ok &= Lookup(BindFramebufferOES, "glBindFramebufferOES");
  ok &= Lookup(BindRenderbufferOES, "glBindRenderbufferOES");
  ok &= Lookup(RenderbufferStorageOES, "glRenderbufferStorageOES");
  ok &= Lookup(FramebufferRenderbufferOES, "glFramebufferRenderbufferOES");
  ok &= Lookup(FramebufferTexture2DOES, "glFramebufferTexture2DOES");
  ok &= Lookup(GetRenderbufferParameterivOES, "glGetRenderbufferParameterivOES");
  ok &= Lookup(CheckFramebufferStatusOES, "glCheckFramebufferStatusOES");
  ok &= Lookup(DeleteFramebuffersOES, "glDeleteFramebuffersOES");
  ok &= Lookup(DeleteRenderbuffersOES, "glDeleteRenderbuffersOES");
  if (!ok) *missing = "the entry points of GL_OES_framebuffer_object";
  return ok;
}

}  // namespace Platform::GLES
