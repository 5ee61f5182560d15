/*
 * Checks the smiley effect twice over: as the velocities Reset assigns, and as the positions and
 * vertices Draw makes from them. SMILEY_OUTLINE_END and SMILEY_MOUTH_END split the sparks into
 * outline, mouth and eyes by index. Tests that call Reset themselves seed rand first, so their
 * random face repeats.
 */
#include "Classes/Smiley.h"
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using particletest::CountCase;

TEST(Smiley, ResetEncodesTheFaceInVelocities) {
  Smiley s;
  srand(71);
  s.Reset(Vector3f(0, 90, 0));
  EXPECT_GE(s.rotationAngle, -45);
  EXPECT_LE(s.rotationAngle, 45);
  for (int i = 0; i < SMILEY_SPARKS; ++i) {
    const Vector3f& v = s.particles[i].velocity;
    EXPECT_EQ(v.z, 0);
    // Zero although Reset was given (0, 90, 0): the sparks start together, and only their
    // velocities spread them into a face.
    EXPECT_EQ(s.particles[i].position.Length(), 0);
    if (i < SMILEY_OUTLINE_END) {  // an oval 0.7 as high as wide
      // Dividing y by 0.7 turns the oval back into a circle: (0, 0.49) gives 0.7, just as (0.7, 0)
      // does.
      EXPECT_NEAR(std::hypot(v.x, v.y / 0.7f), 0.7f, 0.025f + 1e-5f) << i;
    } else if (i < SMILEY_MOUTH_END) {  // the lower half, flattened
      EXPECT_LE(v.y, 0) << i;
      EXPECT_NEAR(std::hypot(v.x, v.y / 0.4f), 0.5f, 0.025f + 1e-5f) << i;
    } else {  // up and to either side
      EXPECT_GT(v.y, 0.17f) << i;
      EXPECT_GT(std::fabs(v.x), 0.28f) << i;
      EXPECT_LT(std::fabs(v.x), 0.41f) << i;
    }
  }
}

// The face always draws whole, but still records the busiest count.
TEST(Smiley, NeverShedsLoad) {
  REQUIRE_GL();
  const CountCase cases[] = {{0, 200, 200}, {1, 200, 200}, {15, 200, 200}, {60, 200, 200},
                             {100, 200, 200}};
  for (const CountCase& c : cases) particletest::ExpectCounts<Smiley>(c, SMILEY_SPARKS);
}

TEST(Smiley, UnrotatedFaceIsUpright) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Smiley s;
  srand(72);
  s.Reset(Vector3f());
  // Replaces the random tilt of up to 45 degrees, so that comparing heights is meaningful.
  s.rotationAngle = 0;
  for (int frame = 0; frame < 20; ++frame) s.Draw(1.0f / 60, 1);
  float lowestEye = 1e9f, highestMouth = -1e9f;
  for (int i = SMILEY_OUTLINE_END; i < SMILEY_MOUTH_END; ++i)
    highestMouth = std::max(highestMouth, s.particles[i].position.y);
  for (int i = SMILEY_MOUTH_END; i < SMILEY_SPARKS; ++i)
    lowestEye = std::min(lowestEye, s.particles[i].position.y);
  EXPECT_GT(lowestEye, highestMouth);
}

TEST(Smiley, PausedFrameRedrawsSizesButMovesNothing) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Smiley s;
  srand(73);
  s.Reset(Vector3f());
  s.Draw(1.0f / 60, 0);
  const std::vector<Vector3f> before = particletest::Positions(s, SMILEY_SPARKS);
  const float corner = s.vertices[0];
  s.Draw(0, 0);
  EXPECT_EQ(particletest::Moved(s, before), std::vector<bool>(SMILEY_SPARKS, false));
  // The positions stood still, so the corner can only have moved through the spark's size.
  EXPECT_NE(s.vertices[0], corner);  // a new half-width every frame
}

}  // namespace
