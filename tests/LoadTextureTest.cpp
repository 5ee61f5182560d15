// LoadTexture through real GL: the texture holds premultiplied texels, and t = 0
// addresses the image's top row.
#include "Classes/EAGLView.h"
#include "HeadlessGL.h"
#include "Platform/Bundle.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadTextureTest, UploadsPremultipliedTexelsWithTheTopRowAtTZero) {
  REQUIRE_GL();
  Platform::SetResourceDirectory(VESPERA_TEST_DATA);
  testgl::Bind(2, 2);
  GLuint texture = 0;
  LoadTexture(texture, "rgba8.png");
  ASSERT_NE(texture, 0u);

  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);

  // The unit quad over the whole 2 x 2 target: each pixel centre samples one texel.
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  glVertexPointer(2, GL_FLOAT, 0, groundVertices);
  glTexCoordPointer(2, GL_SHORT, 0, groundTexcoords);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  const std::vector<uint8_t> pixels = testgl::ReadPixels();

  // The image's top row (red; green at alpha 128) lands on the quad's bottom edge.
  const testgl::RGBA bottomLeft = testgl::PixelAt(pixels, 0, 1), bottomRight = testgl::PixelAt(pixels, 1, 1);
  const testgl::RGBA topLeft = testgl::PixelAt(pixels, 0, 0), topRight = testgl::PixelAt(pixels, 1, 0);
  EXPECT_EQ(bottomLeft.r, 255);
  EXPECT_EQ(bottomLeft.g, 0);
  EXPECT_NEAR(bottomRight.g, 128, 1);  // 255 * 128 / 255: premultiplied
  EXPECT_NEAR(bottomRight.a, 128, 1);
  EXPECT_EQ(topLeft.b, 0);  // blue at alpha 0 premultiplies to nothing
  EXPECT_EQ(topLeft.a, 0);
  EXPECT_NEAR(topRight.r, 64, 1);  // white at alpha 64
  EXPECT_NEAR(topRight.a, 64, 1);
  glDeleteTextures(1, &texture);
}

TEST(LoadTextureTest, MissingOrBrokenImagesLeaveTheSlotAsItWas) {
  REQUIRE_GL();
  Platform::SetResourceDirectory(VESPERA_TEST_DATA);
  testgl::Bind();
  for (const char* name : {"no_such_picture.png", "truncated.png", "not_a_png.png", "absurd_size.png"}) {
    SCOPED_TRACE(name);
    GLuint texture = 7;
    LoadTexture(texture, name);
    EXPECT_EQ(texture, 7u);
  }
}

}  // namespace
