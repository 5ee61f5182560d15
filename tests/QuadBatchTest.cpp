// The quad batch on the real headless GL: where its quads and streaks land, in
// which colours, and batches too large for one draw's unsigned short indices.
#include "Classes/QuadBatch.h"
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Vector3f kUp(0, 1, 0), kRight(1, 0, 0);

// Drawn untextured into the flat view of BindFlatView(w, h, w / 4, h / 4), four
// pixels a unit, onto black: unblended each quad shows its vertex colours, blended
// as the show adds light their colours times their alphas.
std::vector<uint8_t> DrawFlat(const QuadBatch& batch, int w, int h, bool blended = false) {
  particletest::BindFlatView(w, h, w / 4.0f, h / 4.0f);
  if (blended) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
  batch.Draw(0);
  return testgl::ReadPixels();
}

testgl::RGBA At(const std::vector<uint8_t>& pixels, float x, float y) {
  return testgl::PixelAt(pixels, static_cast<int>(x * 4), testgl::Height() - 1 - static_cast<int>(y * 4));
}

// Past the 16384 quads one draw can number: the quads after them are drawn from
// their own vertices, each in its own colour, and the first ones stay drawn too.
TEST(QuadBatch, DrawsBatchesLargerThanOneDrawCanIndex) {
  REQUIRE_GL();
  for (int before : {0, 16383, 16384, 40000}) {
    SCOPED_TRACE(before);
    QuadBatch batch;
    // The first quad at the bottom left, the rest of `before` outside the view.
    for (int i = 0; i < before; ++i) batch.Add(Vector3f(i == 0 ? 2 : -50, 2, 0), 1, kRight, kUp, 0, 0, 1, 1);
    const particletest::Grid grid{8, 4};
    for (int i = 0; i < 24; ++i) batch.Add(grid.Centre(i + 8), 1, kRight, kUp, 1, (i + 1) / 24.0f, 0, 1);
    ASSERT_EQ(batch.Quads(), before + 24);
    const std::vector<uint8_t> pixels = DrawFlat(batch, 128, 128);
    for (int i = 0; i < 24; ++i) {
      const Vector3f c = grid.Centre(i + 8);
      const testgl::RGBA p = At(pixels, c.x, c.y);
      EXPECT_EQ(p.r, 255) << i;
      EXPECT_NEAR(p.g, (i + 1) * 255 / 24.0, 1) << i;
      EXPECT_EQ(p.b, 0) << i;
    }
    EXPECT_EQ(At(pixels, 2, 2).b, before > 0 ? 255 : 0);
  }
}

// A quad covers its square and its whole square; a streak is bright at its head,
// dark at its tail, as wide as asked.
TEST(QuadBatch, QuadsAndStreaksLandWhereAndHowAsked) {
  REQUIRE_GL();
  QuadBatch batch;
  batch.Add(Vector3f(8, 8, 0), 4, kRight, kUp, 0, 1, 0, 1);
  // Along x from 20 to 30 at y = 8, a unit on each side, seen from +z.
  batch.AddStreak(Vector3f(20, 8, 0), Vector3f(30, 8, 0), 1, Vector3f(0, 0, 1), 1, 1, 1, 1);
  const std::vector<uint8_t> pixels = DrawFlat(batch, 160, 64, true);
  for (float x : {4.2f, 8.0f, 11.8f})
    for (float y : {4.2f, 8.0f, 11.8f}) EXPECT_EQ(At(pixels, x, y).g, 255) << x << "," << y;
  EXPECT_EQ(At(pixels, 12.5f, 8).g, 0);
  EXPECT_EQ(At(pixels, 8, 3.5f).g, 0);
  // Brightness rises from tail to head, on both triangles' sides of the diagonal.
  for (float y : {7.6f, 8.4f}) {
    const int tail = At(pixels, 20.5f, y).r, middle = At(pixels, 25, y).r, head = At(pixels, 29.5f, y).r;
    EXPECT_LT(tail, 30) << y;
    EXPECT_NEAR(middle, 128, 20) << y;
    EXPECT_GT(head, 225) << y;
  }
  EXPECT_EQ(At(pixels, 25, 9.5f).r, 0);
}

}  // namespace
