/*
 * Checks where Stars places its stars on Reset and what Draw writes into their colours, mostly by
 * reading its arrays back and in the last test by counting pixels. The fixture resets under a
 * fixed seed and sets timeOfDay to 9, at which each alpha is scaled by 0.6. Draw issues GL calls,
 * so the tests that use it begin with REQUIRE_GL and bind a target first.
 */
#include "Classes/Stars.h"
#include "HeadlessGL.h"
#include "MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A star owns VERTICES_PER_PARTICLE RGBA entries in a row, and this reads the alpha of the first.
// With six entries, star 2 begins at float 48 and its alpha is float 51.
float AlphaOf(const Stars& s, int star) {
  return s.colors[star * VERTICES_PER_PARTICLE * 4 + 3];
}

std::vector<float> Alphas(const Stars& s) {
  std::vector<float> a;
  for (int i = 0; i < STAR_COUNT; ++i) a.push_back(AlphaOf(s, i));
  return a;
}

class StarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srand(31);
    stars.Reset(Vector3f(50, 60, 70));  // the dome ignores the position
    stars.timeOfDay = 9;
  }
  Stars stars;
};

TEST_F(StarsTest, ResetPlacesStarsOnTheUpperDome) {
  for (int i = 0; i < STAR_COUNT; ++i) {
    const Particle& p = stars.particles[i];
    EXPECT_NEAR(p.position.Length(), 400, 400 * 1e-6);
    EXPECT_GE(p.position.y, 0);
    EXPECT_GE(p.life, 0);
    // Life is the height over 500 on a dome of radius 400, so a star at the very top has 400 / 500
    // = 0.8.
    EXPECT_LE(p.life, 0.8f);
    EXPECT_FLOAT_EQ(p.life, p.position.y / 500);
  }
  EXPECT_EQ(stars.origin->Length(), 0);
}

TEST_F(StarsTest, ResetGivesEachStarAJitteredWhite) {
  for (int i = 0; i < STAR_COUNT; ++i) {
    const float* first = stars.colors + i * VERTICES_PER_PARTICLE * 4;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], 1, 0.2f + 1e-6f);
    EXPECT_EQ(first[3], 1);
    for (int v = 1; v < VERTICES_PER_PARTICLE; ++v)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(first[v * 4 + c], first[c]);
    EXPECT_EQ(stars.particles[i].color.r, first[0]);
  }
}

// No star comes before the first, so the alpha carried into it is 0. That cancels the sine term,
// the one place where the frame time enters.
TEST_F(StarsTest, FirstStarAlphaIgnoresTheFrameTime) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  for (float dt : {0.0f, 1.0f / 60, 0.2f, 5.0f}) {
    stars.Draw(dt, 0);
    EXPECT_FLOAT_EQ(AlphaOf(stars, 0), (stars.particles[0].life + 0.1f) * 0.6f) << dt;
  }
}

TEST_F(StarsTest, PausedSkyStandsStill) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  stars.Draw(0, 0);
  const std::vector<float> first = Alphas(stars);
  stars.Draw(0, 3);
  EXPECT_EQ(Alphas(stars), first);
}

TEST_F(StarsTest, TimeOfDayScalesTheChain) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  stars.Draw(1.0f / 60, 0);
  const std::vector<float> at9 = Alphas(stars);
  stars.timeOfDay = 12;
  stars.Draw(1.0f / 60, 0);
  const std::vector<float> at12 = Alphas(stars);
  // The scale is 0.7 at 12 and 0.6 at 9, and the first star carries nothing in, so its ratio is
  // exactly that of the scales.
  EXPECT_NEAR(at12[0] / at9[0], 7.0f / 6.0f, 1e-5);
  for (int i = 1; i < STAR_COUNT; ++i) EXPECT_NE(at12[i], at9[i]) << i;

  stars.timeOfDay = 7;
  stars.Draw(1.0f / 60, 0);
  EXPECT_NEAR(AlphaOf(stars, 0), (stars.particles[0].life + 0.1f) * 0.5f, 1e-6);
  stars.timeOfDay = 8;  // not a setting: unscaled
  stars.Draw(1.0f / 60, 0);
  EXPECT_FLOAT_EQ(AlphaOf(stars, 0), stars.particles[0].life + 0.1f);
}

TEST_F(StarsTest, AlphaChainsFromStarToStar) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  const float dt = 0.25f;
  stars.Draw(dt, 0);
  float b = 0;
  for (int i = 0; i < STAR_COUNT; ++i) {
    const Particle& p = stars.particles[i];
    // ASSERT_EQ allows no rounding difference, so the steps matter: the angle is summed in float,
    // the sine taken in double, and b cut back to float both before and after the scaling.
    b = static_cast<float>(p.life + 0.1 + b * std::sin(static_cast<double>(p.position.x + p.position.y + dt / 50)));
    b = static_cast<float>(b * 0.6);
    ASSERT_EQ(AlphaOf(stars, i), b) << i;
    ASSERT_EQ(stars.vertices[i * 3 + 1], p.position.y);
  }
}

// Each star is one point taking the colour from its first of six entries: a star
// placed straight ahead shows with its own colour and this frame's alpha.
TEST_F(StarsTest, DrawsOnePointPerStarWithStridedColours) {
  REQUIRE_GL();
  testgl::Bind(64, 64);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (int i = 0; i < STAR_COUNT; ++i) stars.particles[i].position.Set(0, 0, 2);  // behind the eye
  stars.particles[1].position.Set(0, 0, 0);  // the centre of the screen
  stars.particles[1].life = 0.9f;  // alpha 0.9 + 0.1 + b sin(0) = 1, unscaled at 8
  stars.timeOfDay = 8;
  float* c = stars.colors + 1 * VERTICES_PER_PARTICLE * 4;
  c[0] = 1; c[1] = 0; c[2] = 0;  // only the first entry is read
  for (int v = 1; v < VERTICES_PER_PARTICLE; ++v) c[v * 4 + 1] = 1;
  // With no frame time the sine's argument is 0 + 0 + 0 / 50 = 0, so star 0's alpha cannot leak
  // into star 1.
  stars.Draw(0, 0);
  const auto pixels = testgl::ReadPixels();
  int red = 0, green = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const testgl::RGBA p = testgl::PixelAt(pixels, x, y);
      red += p.r > 100;
      green += p.g > 100;
    }
  EXPECT_EQ(red, 1);
  EXPECT_EQ(green, 0);
  glDisable(GL_BLEND);
}

}  // namespace
