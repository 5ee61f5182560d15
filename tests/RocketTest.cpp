/*
 * Launches rockets from fixed random seeds, steps them frame by frame and checks the head's
 * flight, the emission of sparks, the reuse of trail slots and the behaviour while paused. Tests
 * that draw need a GL context and a bound target first. They steer emission by writing `elapsed`
 * directly, and read it back through `nextParticle`, the slot the next spark will take. The
 * paused-frame test compares value copies of the rocket's state taken between two draws.
 */
#include "Classes/Rocket.h"
#include "MathUtils.h"
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Seeds before constructing, so every later rand() draw repeats for a given seed. The caller owns
// the rocket.
Rocket* Launch(unsigned seed, Vector3f launch = Vector3f(10, 0, -5)) {
  srand(seed);
  Rocket* r = new Rocket();
  r->Reset(launch);
  return r;
}

TEST(Rocket, ResetPlacesTheHeadBelowTheLaunchPoint) {
  std::unique_ptr<Rocket> r(Launch(101));
  EXPECT_EQ(r->origin->x, 10);
  EXPECT_EQ(r->origin->y, -100);
  EXPECT_EQ(r->origin->z, -5);
  EXPECT_EQ(r->headVelocity.y, 1.025f);
  EXPECT_LE(std::fabs(r->headVelocity.x), 0.04f);
  EXPECT_LE(std::fabs(r->headVelocity.z), 0.04f);
  EXPECT_EQ(r->nextParticle, 0);
  EXPECT_EQ(r->lastStep, -1);
  // Sparks wait far below the ground until emitted.
  for (int i = 0; i < PARTICLE_COUNT; ++i) {
    EXPECT_EQ(r->particles[i].position.y, -1000);
    EXPECT_GE(r->particles[i].life, 0.6f);
  }

  // The launch vector's y also feeds the climb speed: -0.2 + 1.025 = 0.825.
  std::unique_ptr<Rocket> slow(Launch(101, Vector3f(0, -0.2f, 0)));
  EXPECT_EQ(slow->headVelocity.y, -0.2f + 1.025f);
}

TEST(Rocket, SparkColourDimsWithItsSlot) {
  std::unique_ptr<Rocket> r(Launch(102));
  r->ResetParticle(10, 1);
  // Colours are stored per vertex as four floats, so slot 10 begins ten whole quads in and alpha
  // is each vertex's fourth float.
  const float* c = r->colors + 10 * QUAD_COLOR_FLOATS;
  for (int v = 0; v < VERTICES_PER_PARTICLE; ++v) {
    EXPECT_FLOAT_EQ(c[v * 4], 0.45f);
    EXPECT_FLOAT_EQ(c[v * 4 + 1], 0.45f);
    EXPECT_EQ(c[v * 4 + 2], 0);
    EXPECT_EQ(c[v * 4 + 3], 1);
  }
  EXPECT_FLOAT_EQ(r->particles[10].color.r, 0.45f);
  EXPECT_NEAR(r->particles[10].position.x, 10, 1e-5);
  EXPECT_EQ(r->particles[10].position.y, -100);
  EXPECT_EQ(r->particles[10].position.z, -5);
}

TEST(Rocket, EmitsUpToThreeSparksAFrameAtFirst) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  int three = 0;
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::unique_ptr<Rocket> r(Launch(seed));
    r->Draw(1.0f / 60);
    // From a fresh reset `nextParticle` equals the number of sparks emitted. Emission is by
    // chance, so a few of the 200 seeds may give fewer than three.
    three += r->nextParticle == 3;
    ASSERT_LE(r->nextParticle, 3);
  }
  EXPECT_GE(three, 190);
}

TEST(Rocket, StopsEmittingAfterThreeSeconds) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  std::unique_ptr<Rocket> r(Launch(103));
  r->elapsed = 3.0f;
  for (int frame = 0; frame < 300; ++frame) r->Draw(1.0f / 60);
  EXPECT_EQ(r->nextParticle, 0);
}

TEST(Rocket, TrailIsARingOfFiftySparks) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  std::unique_ptr<Rocket> r(Launch(104));
  r->elapsed = -100;  // every chance succeeds: three sparks a frame
  for (int frame = 0; frame < 16; ++frame) r->Draw(1.0f / 60);
  // 16 frames × 3 sparks fill slots 0 to 47.
  EXPECT_EQ(r->nextParticle, 48);
  EXPECT_EQ(r->particles[49].position.y, -1000);  // not yet emitted
  r->Draw(1.0f / 60);  // emissions 49, 50 and 51 reuse slots 48, 49, 0
  EXPECT_EQ(r->nextParticle, 1);
  // The head has climbed about 16.9 by now (17 × 1.025 − 0.004 × 136), so a spark within 3 of it
  // was placed anew, not left at the launch height.
  EXPECT_NEAR(r->particles[0].position.y, r->origin->y, 3);
  for (int i = ROCKET_TRAIL; i < PARTICLE_COUNT; ++i) ASSERT_EQ(r->particles[i].position.y, -1000);
}

TEST(Rocket, GravityTakesPointTwoFourASecondAtSixtyFrames) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  std::unique_ptr<Rocket> r(Launch(105));
  const float y = r->origin->y;
  for (int frame = 0; frame < 60; ++frame) r->Draw(1.0f / 60);
  EXPECT_NEAR(r->headVelocity.y, 1.025f - 0.24f, 1e-5);
  EXPECT_NEAR(r->elapsed, 1, 1e-5);
  // The head rose by the sum of the 60 speeds: 60 × 1.025 − 0.004 × (0 + 1 + … + 59).
  EXPECT_NEAR(r->origin->y - y, 60 * 1.025f - 0.004f * 1770, 1e-3);
}

// Holds copies, so a later Draw can't alter them. Alpha is kept apart from rgb because it alone
// may change between paused frames.
struct Snapshot {
  std::vector<float> positions, velocities, lives, sizes, rgb, alphas;
  Vector3f head, headVelocity;
  float elapsed;
  int next;
};

Snapshot Take(const Rocket& r) {
  Snapshot s;
  for (int i = 0; i < ROCKET_TRAIL; ++i) {
    const Particle& p = r.particles[i];
    s.positions.insert(s.positions.end(), {p.position.x, p.position.y, p.position.z});
    s.velocities.insert(s.velocities.end(), {p.velocity.x, p.velocity.y, p.velocity.z});
    s.lives.push_back(p.life);
    s.sizes.push_back(p.size);
    for (int v = 0; v < VERTICES_PER_PARTICLE; ++v) {
      const float* c = r.colors + (i * VERTICES_PER_PARTICLE + v) * 4;
      s.rgb.insert(s.rgb.end(), {c[0], c[1], c[2]});
      s.alphas.push_back(c[3]);
    }
  }
  s.head = *r.origin;
  s.headVelocity = r.headVelocity;
  s.elapsed = r.elapsed;
  s.next = r.nextParticle;
  return s;
}

// The first paused frame still runs the physics with a step of 0; the second
// changes nothing but the alpha flicker.
TEST(Rocket, SecondPausedFrameOnlyFlickers) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  std::unique_ptr<Rocket> r(Launch(106));
  for (int frame = 0; frame < 30; ++frame) r->Draw(1.0f / 60);
  const float rise = r->headVelocity.y;
  r->Draw(0);
  // Gravity is taken per frame, not scaled by the step, so the baseline snapshot has to wait until
  // after this draw.
  EXPECT_FLOAT_EQ(r->headVelocity.y, rise - 0.004f);
  const Snapshot first = Take(*r);
  r->Draw(0);
  const Snapshot second = Take(*r);
  EXPECT_EQ(second.positions, first.positions);
  EXPECT_EQ(second.velocities, first.velocities);
  EXPECT_EQ(second.lives, first.lives);
  EXPECT_EQ(second.sizes, first.sizes);
  EXPECT_EQ(second.rgb, first.rgb);
  EXPECT_EQ(std::memcmp(&second.head, &first.head, sizeof(Vector3f)), 0);
  EXPECT_EQ(second.headVelocity.y, first.headVelocity.y);
  EXPECT_EQ(second.elapsed, first.elapsed);
  EXPECT_EQ(second.next, first.next);
  EXPECT_NE(second.alphas, first.alphas);
}

// The 50 trail quads are drawn, camera-facing, where the sparks are: 200 vertices.
TEST(Rocket, DrawsItsFiftyTrailQuads) {
  REQUIRE_GL();
  std::unique_ptr<Rocket> r(Launch(107, Vector3f()));
  const particletest::Grid grid{10, 4};
  particletest::LayOut(*r, PARTICLE_COUNT, grid, 1);
  // A spark emitted now would leave its grid cell and spoil the picture.
  r->elapsed = 10;  // past emitting
  r->Draw(0);  // first paused frame: sparks slow but do not move
  particletest::BindFlatView(160, 160, 40, 40);
  r->Draw(0);
  // Sparks beyond the trail were laid out too, so drawing any of them would light a cell past the
  // first 50.
  EXPECT_EQ(particletest::LitCells(100, grid, 4), particletest::FirstOf(100, ROCKET_TRAIL));
}

}  // namespace
