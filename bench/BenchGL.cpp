#include "BenchGL.h"

#include "Platform/Image.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace benchgl {
namespace {

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
GLuint framebuffer = 0, renderbuffer = 0;
int width = 0, height = 0;
GLuint textures[2] = {};

// A white spot whose alpha falls off from the centre, premultiplied.
Platform::Image SoftSpot() {
  Platform::Image image;
  image.width = image.height = 64;
  image.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float d = std::hypot(x - 31.5f, y - 31.5f) / 32;
      const uint8_t a = static_cast<uint8_t>(255 * std::fmax(0.0f, 1 - d) * std::fmax(0.0f, 1 - d));
      uint8_t* p = &image.pixels[(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = p[3] = a;
    }
  return image;
}

GLuint Upload(const char* name) {
  Platform::Image image;
  std::string error;
  const std::string path = std::string(VESPERA_RESOURCES_DIR) + "/" + name;
  if (!Platform::DecodePNGFile(path, &image, &error)) {
    std::fprintf(stderr, "bench: %s: %s; using a soft spot\n", name, error.c_str());
    image = SoftSpot();
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  return texture;
}

bool Create() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return false;
  context = SDL_GL_CreateContext(window);
  if (context == nullptr) return false;
  std::string missing;
  if (!Platform::GLES::LoadFramebufferExtension(&missing)) {
    std::fprintf(stderr, "bench: no %s\n", missing.c_str());
    return false;
  }
  textures[0] = Upload("Sprite.png");
  textures[1] = Upload("Sprite2.png");
  return true;
}

}  // namespace

bool Available() {
  static const bool ok = Create();
  return ok;
}

void BeginFrame(int w, int h) {
  if (w != width || h != height) {
    if (framebuffer) glDeleteFramebuffersOES(1, &framebuffer);
    if (renderbuffer) glDeleteRenderbuffersOES(1, &renderbuffer);
    glGenFramebuffersOES(1, &framebuffer);
    glGenRenderbuffersOES(1, &renderbuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, w, h);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 renderbuffer);
    width = w;
    height = h;
  }
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  const float right = 0.1f * std::tan(static_cast<float>(70 / 180.0 * M_PI * 0.5));
  const float top = right / (static_cast<float>(w) / h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustumf(-right, right, -top, top, 0.1f, 3000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -70);

  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
}

uint32_t SparkTexture() { return textures[0]; }
uint32_t SparkleTexture() { return textures[1]; }

}  // namespace benchgl
