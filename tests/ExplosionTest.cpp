/*
 * Checks how an Explosion starts its sparks in Reset and then moves, fades and thins them out in
 * Draw. Tests that call Reset themselves seed rand just before it, so a burst can be repeated.
 * Those that call Draw directly need GL; they save values before a call and compare them
 * afterwards. Spark i has its particle at index i, while its colours and texture corners start at
 * i times the floats or shorts of one quad.
 */
#include "Classes/Explosion.h"
#include "MathUtils.h"
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using particletest::CountCase;

constexpr int SPARKS = 200;

TEST(Explosion, ResetStartsTwoHundredSparksAtTheCentre) {
  Explosion e;
  srand(51);
  e.Reset(Vector3f(5, 60, -7));
  EXPECT_EQ(e.origin->x, 5);
  EXPECT_EQ(e.origin->y, 60);
  EXPECT_EQ(e.elapsed, 0);
  EXPECT_EQ(e.lastStep, -1);
  EXPECT_EQ(e.peakCount, 0);
  const int16_t corners[QUAD_TEX_SHORTS] = {0, 0, 1, 0, 0, 1, 1, 1};
  for (int i = 0; i < SPARKS; ++i) {
    const Particle& p = e.particles[i];
    EXPECT_EQ(p.position.Length(), 0);
    EXPECT_NEAR(p.velocity.Length(), 0.7f, 1e-5);
    EXPECT_GE(p.life, 0.6f);
    EXPECT_LE(p.life, 3.6f);
    EXPECT_GE(p.size, 0.8f);
    EXPECT_LE(p.size, 1.4f);
    EXPECT_EQ(std::memcmp(e.texCoords + i * QUAD_TEX_SHORTS, corners, sizeof corners), 0);
  }
  // The other 200 are neither reset nor touched.
  EXPECT_EQ(e.particles[SPARKS].life, 0);
  // Offset 2 is a 1 in a written quad, so a 0 here shows the quad was not filled; offset 0 would
  // be 0 either way.
  EXPECT_EQ(e.texCoords[SPARKS * QUAD_TEX_SHORTS + 2], 0);
}

TEST(Explosion, SameSeedSameBurst) {
  Explosion a, b;
  srand(52);
  a.Reset(Vector3f());
  // rand has one global state, which the first Reset has moved on, so it is seeded again.
  srand(52);
  b.Reset(Vector3f());
  EXPECT_EQ(a.colorFade, b.colorFade);
  for (int i = 0; i < SPARKS; ++i) {
    EXPECT_EQ(a.particles[i].velocity.x, b.particles[i].velocity.x);
    EXPECT_EQ(a.particles[i].life, b.particles[i].life);
    EXPECT_EQ(a.particles[i].endColor.g, b.particles[i].endColor.g);
  }
  EXPECT_EQ(std::memcmp(a.colors, b.colors, PARTICLE_COUNT * QUAD_COLOR_FLOATS * sizeof(float)), 0);
}

// 200 × (1 − count / 60): particles below it are updated, its whole part drawn.
TEST(Explosion, ShedsLoadByFireworkCount) {
  REQUIRE_GL();
  // Count 1 gives 200 × 59/60 = 196.67: indices 0 to 196 are updated, which is 197 sparks, but 196
  // are drawn. From 60 on nothing is left.
  const CountCase cases[] = {
      {0, 200, 200}, {1, 197, 196}, {15, 150, 150}, {59, 4, 3}, {60, 0, 0}, {100, 0, 0},
  };
  for (const CountCase& c : cases) particletest::ExpectCounts<Explosion>(c, SPARKS);
}

TEST(Explosion, BusiestCountIsKept) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Explosion e;
  srand(53);
  e.Reset(Vector3f());
  e.Draw(1.0f / 60, 15);
  // Taken after the first Draw, so only movement from the second one is compared.
  const std::vector<Vector3f> before = particletest::Positions(e, SPARKS);
  e.Draw(1.0f / 60, 0);  // a quieter show does not bring the shed sparks back
  EXPECT_EQ(e.peakCount, 15);
  EXPECT_EQ(particletest::Moved(e, before), particletest::FirstOf(SPARKS, 150));
}

TEST(Explosion, PausedFrameOnlyFlickers) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Explosion e;
  srand(54);
  e.Reset(Vector3f());
  // Set by hand, so that the unchanged red below is tested with the fade switched on.
  e.colorFade = true;
  e.Draw(0.5f, 0);
  // A reference, not a copy: reads through it after the next Draw see the new values.
  const Explosion& c = e;
  std::vector<Vector3f> positions = particletest::Positions(c, SPARKS);
  std::vector<float> lives, rgb, alphas;
  for (int i = 0; i < SPARKS; ++i) {
    lives.push_back(c.particles[i].life);
    rgb.push_back(c.colors[i * QUAD_COLOR_FLOATS]);
    alphas.push_back(c.colors[i * QUAD_COLOR_FLOATS + 3]);
  }
  e.Draw(0, 0);
  int flickered = 0;
  for (int i = 0; i < SPARKS; ++i) {
    EXPECT_EQ(c.particles[i].life, lives[i]);
    EXPECT_EQ(c.colors[i * QUAD_COLOR_FLOATS], rgb[i]);  // the fade does not advance
    flickered += c.colors[i * QUAD_COLOR_FLOATS + 3] != alphas[i];
  }
  EXPECT_EQ(particletest::Moved(e, positions), std::vector<bool>(SPARKS, false));
  EXPECT_GT(flickered, SPARKS / 2);
  EXPECT_EQ(e.elapsed, 0.5f);
}

TEST(Explosion, ColourFadeReachesTheEndColour) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  for (bool fade : {false, true}) {
    Explosion e;
    srand(55);
    e.Reset(Vector3f());
    e.colorFade = fade;
    std::vector<float> start(e.colors, e.colors + SPARKS * QUAD_COLOR_FLOATS);
    for (int frame = 0; frame < 11; ++frame) e.Draw(1.0f / 6, 0);
    // A life that differs after the last Draw marks a spark updated in it; the others are not held
    // to the end colour.
    std::vector<float> life;
    for (int i = 0; i < SPARKS; ++i) life.push_back(e.particles[i].life);
    e.Draw(1.0f / 6, 0);  // 2 s in
    int updated = 0;
    for (int i = 0; i < SPARKS; ++i) {
      const float* entry = e.colors + i * QUAD_COLOR_FLOATS;
      const Color4f& end = e.particles[i].endColor;
      if (!fade) {
        EXPECT_EQ(entry[0], start[i * QUAD_COLOR_FLOATS]) << i;
        EXPECT_EQ(entry[1], start[i * QUAD_COLOR_FLOATS + 1]) << i;
      } else if (e.particles[i].life != life[i]) {  // updated in this last frame
        ++updated;
        EXPECT_EQ(entry[0], end.r) << i;
        EXPECT_EQ(entry[2], end.b) << i;
      }
    }
    // Without this the fade case could pass with no colour compared.
    if (fade) {
      EXPECT_GT(updated, 0);
    }
  }
}

// Steps are not limited: above 25/60 s the drag turns velocities around.
TEST(Explosion, LargeStepReversesVelocities) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Explosion e;
  srand(56);
  e.Reset(Vector3f());
  std::vector<float> vx, life;
  for (int i = 0; i < SPARKS; ++i) {
    vx.push_back(e.particles[i].velocity.x);
    life.push_back(e.particles[i].life);
  }
  e.Draw(0.5f, 0);  // step 30, drag -0.2
  for (int i = 0; i < SPARKS; ++i) {
    // Sparks with hardly any sideways speed are left out, as their sign says little.
    if (std::fabs(vx[i]) < 0.01f) continue;
    EXPECT_LT(e.particles[i].velocity.x * vx[i], 0) << i;
    // Life falls by about 0.03 a step, 0.9 over 30 steps, and is not stopped at zero: a spark
    // starting at 0.6 ends near -0.3.
    EXPECT_NEAR(e.particles[i].life, life[i] - 0.9f, 0.02f + 1e-5f) << i;
  }
}

}  // namespace
