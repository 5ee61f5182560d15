#include "Classes/Trails.h"
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using particletest::LitAt;

constexpr int MAX_ACTIVE = 67;
constexpr float PIXELS_PER_UNIT = 8;
constexpr float CENTRE = 30;  // world units: the burst centre in a 60 x 60 view
constexpr float RADIUS = 28;

TEST(Trails, ResetPreparesAllFourHundred) {
  Trails t;
  srand(81);
  t.Reset(Vector3f(0, 70, 0));
  EXPECT_EQ(t.averageLife, 0);
  for (int i = 0; i < PARTICLE_COUNT; ++i) {
    const Particle& p = t.particles[i];
    EXPECT_GE(p.velocity.Length(), 0.6f - 1e-5f);
    EXPECT_LE(p.velocity.Length(), 0.7f + 1e-5f);
    EXPECT_GE(p.size, 0.8f);
    EXPECT_LE(p.size, 1.0f);
    EXPECT_EQ(t.texCoords[i * QUAD_TEX_SHORTS + 6], 1);
  }
}

// Sparks on rays from the centre, each at its own angle, the spark that a pass
// may cut in half pointing up and to the right (its inner copies then lie below
// and to the left of its outermost one).
void LayOutRays(Trails& t, int half) {
  t.origin->Set(CENTRE, CENTRE, 0);
  t.colorFade = false;
  for (int i = 0; i < MAX_ACTIVE; ++i) {
    const float angle = static_cast<float>(M_PI / 4 + (i - half) * 2 * M_PI / MAX_ACTIVE);
    t.particles[i].position.Set(RADIUS * std::cos(angle), RADIUS * std::sin(angle), 0);
    t.particles[i].life = 1;
    float* c = t.colors + i * QUAD_COLOR_FLOATS;
    for (int v = 0; v < VERTICES_PER_PARTICLE; ++v)
      for (int k = 0; k < 3; ++k) c[v * 4 + k] = 1;
  }
}

// A fresh burst laid out on rays in a 60 x 60 unit view of 480 x 480 pixels.
void PrepareRays(Trails& t, unsigned seed, int half) {
  srand(seed);
  t.Reset(Vector3f());
  LayOutRays(t, half);
  particletest::BindFlatView(480, 480, 2 * CENTRE, 2 * CENTRE);
}

Vector3f Copy(const Trails& t, int i, float scale, float dx = 0, float dy = 0) {
  const Vector3f& p = t.particles[i].position;
  return Vector3f(CENTRE + p.x * scale + dx, CENTRE + p.y * scale + dy, 0);
}

// C = 400 × (1 − count / 60) triangle corners a pass (six a spark); its sixth part in sparks animated.
TEST(Trails, ShedsLoadByFireworkCount) {
  REQUIRE_GL();
  struct Case {
    int count, updated, corners;
  };
  const Case cases[] = {{0, 67, 400}, {1, 66, 393}, {15, 50, 300}, {60, 0, 0}, {90, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count);
    Trails moving;
    srand(82);
    moving.Reset(Vector3f());
    const std::vector<Vector3f> before = particletest::Positions(moving, MAX_ACTIVE + 1);
    testgl::Bind(32, 32);
    moving.Draw(1.0f / 84, c.count);
    EXPECT_EQ(particletest::Moved(moving, before), particletest::FirstOf(MAX_ACTIVE + 1, c.updated));

    Trails drawn;
    const int whole = c.corners / INDICES_PER_PARTICLE, half = whole;
    PrepareRays(drawn, 83, half);
    drawn.Draw(0, c.count);
    const std::vector<uint8_t> pixels = testgl::ReadPixels();
    for (int i = 0; i < MAX_ACTIVE; ++i) {
      if (i == half) continue;  // its centre lies on the diagonal between its triangles
      EXPECT_EQ(LitAt(pixels, Copy(drawn, i, 0.99f), PIXELS_PER_UNIT), i < whole) << i;
    }
    // A pass that ends three corners into a spark draws its first triangle
    // (bottom-left, bottom-right, top-left) and not the top-right one.
    const bool firstTriangle = c.corners % INDICES_PER_PARTICLE >= 3;
    EXPECT_EQ(LitAt(pixels, Copy(drawn, half, 0.99f, -0.25f, -0.25f), PIXELS_PER_UNIT), firstTriangle);
    EXPECT_FALSE(LitAt(pixels, Copy(drawn, half, 0.99f, 0.3f, 0.3f), PIXELS_PER_UNIT));
  }
}

// The copies run from 0.65 to 0.99 of the way out: never the spark's own place.
TEST(Trails, CopiesStreakTowardsTheCentre) {
  REQUIRE_GL();
  Trails t;
  PrepareRays(t, 84, 0);
  t.Draw(0, 0);
  const std::vector<uint8_t> pixels = testgl::ReadPixels();
  for (int i = 0; i < MAX_ACTIVE - 1; ++i) {  // the last is cut in half by the pass
    for (float scale : {0.65f, 0.75f, 0.85f, 0.99f})
      EXPECT_TRUE(LitAt(pixels, Copy(t, i, scale), PIXELS_PER_UNIT)) << i << " at " << scale;
    for (float scale : {0.6f, 1.03f})
      EXPECT_FALSE(LitAt(pixels, Copy(t, i, scale), PIXELS_PER_UNIT)) << i << " at " << scale;
  }
}

// averageLife = (previous + lives of the sparks that pass) / 66; the copies stop at 0.01.
TEST(Trails, AverageLifeGatesTheCopies) {
  REQUIRE_GL();
  Trails t;
  PrepareRays(t, 85, 0);

  t.Draw(0, 0);  // paused: still drawn, the lives unchanged
  EXPECT_FLOAT_EQ(t.averageLife, 67.0f / 66);
  EXPECT_TRUE(LitAt(testgl::ReadPixels(), Copy(t, 0, 0.99f), PIXELS_PER_UNIT));

  // Faded sparks: a little life left, but too little to draw.
  for (int i = 0; i < MAX_ACTIVE; ++i) {
    t.particles[i].life = 0.002f;
    t.particles[i].size = 0;  // no flicker: every spark passes its test
  }
  t.averageLife = 0;
  particletest::BindFlatView(480, 480, 2 * CENTRE, 2 * CENTRE);
  t.Draw(0, 0);
  EXPECT_NEAR(t.averageLife, 67 * 0.002f / 66, 1e-6);
  EXPECT_FALSE(LitAt(testgl::ReadPixels(), Copy(t, 0, 0.99f), PIXELS_PER_UNIT));

  // With nothing animated the measure decays.
  t.averageLife = 1;
  t.Draw(0, 60);
  EXPECT_FLOAT_EQ(t.averageLife, 1.0f / 66);
}

// Life falls by 0.015 a step of 1/84 s and is the alpha itself, without the flicker.
TEST(Trails, RunsOnEightyFourthsOfASecond) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Trails t;
  srand(86);
  t.Reset(Vector3f());
  const float life = t.particles[3].life;
  const Vector3f v = t.particles[3].velocity;
  t.Draw(1.0f / 84, 0);
  EXPECT_NEAR(t.particles[3].life, life - 0.015f, 1e-6);
  EXPECT_NEAR(t.particles[3].position.x, v.x, 1e-6);
  EXPECT_EQ(t.colors[3 * QUAD_COLOR_FLOATS + 3], t.particles[3].life);
}

}  // namespace
