/*
 * Loads two sprite textures once per process and lays out the GL state each benchmark frame starts
 * from. Available has to return true first: it runs Create, which fills the texture names the two
 * getters hand out, and they read 0 until then. BeginFrame can then be called for every frame, at
 * any size.
 */
#include "BenchGL.h"

#include "HeadlessGL.h"
#include "Platform/Image.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace benchgl {
namespace {

GLuint textures[2] = {};

// A white spot whose alpha falls off from the centre, premultiplied.
Platform::Image SoftSpot() {
  Platform::Image image;
  image.width = image.height = 64;
  image.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The centre lies between pixels, so the brightest ones have d = 0.022 and alpha 243; a
      // corner has d = 1.39, which the clamp turns into 0.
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
  // Only level 0 is uploaded, and GL's default minifying filter wants mipmaps; without this the
  // texture is incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  return texture;
}

bool Create() {
  if (!testgl::Available()) return false;
  textures[0] = Upload("Sprite.png");
  textures[1] = Upload("Sprite2.png");
  return true;
}

}  // namespace

bool Available() {
  // A failure is remembered too, so Create never runs twice.
  static const bool ok = Create();
  return ok;
}

void BeginFrame(int w, int h) {
  testgl::Bind(w, h);  // cleared, identity matrices, model-view current

  // The 70 degrees span the width: right is 0.070, and at 320 x 480 top is 0.105.
  const float right = 0.1f * std::tan(static_cast<float>(70 / 180.0 * M_PI * 0.5));
  const float top = right / (static_cast<float>(w) / h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustumf(-right, right, -top, top, 0.1f, 3000);
  glMatrixMode(GL_MODELVIEW);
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
