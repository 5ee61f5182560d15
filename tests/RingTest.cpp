#include "Classes/Ring.h"
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using particletest::CountCase;

constexpr int SPARKS = 200;

TEST(Ring, ResetSpreadsAThinOvalInItsPlane) {
  Ring r;
  srand(61);
  r.Reset(Vector3f(0, 80, 0));
  EXPECT_GE(r.rotationAngle, 0);
  EXPECT_LE(r.rotationAngle, 50);
  for (float axis : {r.rotationAxis->x, r.rotationAxis->y, r.rotationAxis->z}) {
    EXPECT_GE(axis, 0);
    EXPECT_LE(axis, 1);
  }
  for (int i = 0; i < SPARKS; ++i) {
    const Vector3f& v = r.particles[i].velocity;
    EXPECT_EQ(v.z, 0);
    // On the ellipse x² + (y / 0.7)² = speed², speed within 0.025 of 0.7.
    const float speed = std::sqrt(v.x * v.x + (v.y / 0.7f) * (v.y / 0.7f));
    EXPECT_NEAR(speed, 0.7f, 0.025f + 1e-5f) << i;
    EXPECT_GE(r.particles[i].size, 0.06f);
    EXPECT_LE(r.particles[i].size, 0.3f);
  }
}

TEST(Ring, ShedsLoadByFireworkCount) {
  REQUIRE_GL();
  const CountCase cases[] = {{0, 200, 200}, {1, 197, 196}, {15, 150, 150}, {60, 0, 0}, {75, 0, 0}};
  for (const CountCase& c : cases) particletest::ExpectCounts<Ring>(c, SPARKS);
}

// Unrotated, the ring stays in the x-y plane, and a paused frame moves nothing.
TEST(Ring, StaysInItsPlaneAndHoldsStillWhenPaused) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Ring r;
  srand(62);
  r.Reset(Vector3f());
  r.rotationAngle = 0;
  for (int frame = 0; frame < 30; ++frame) r.Draw(1.0f / 60, 1);
  const std::vector<Vector3f> before = particletest::Positions(r, SPARKS);
  const float life = r.particles[0].life;
  r.Draw(0, 1);
  EXPECT_EQ(particletest::Moved(r, before), std::vector<bool>(SPARKS, false));
  EXPECT_EQ(r.particles[0].life, life);
  for (int i = 0; i < SPARKS; ++i) EXPECT_EQ(r.particles[i].position.z, 0);
}

// The quads are built in the ring's own frame and face the camera once rotated.
TEST(Ring, TiltedQuadsFaceTheCamera) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  glRotatef(30, 0, 1, 0);
  Ring r;
  srand(63);
  r.Reset(Vector3f());
  r.rotationAngle = 40;
  r.rotationAxis->Set(1, 0, 0);
  r.Draw(1.0f / 60, 0);
  glLoadIdentity();
  // Rotate one quad's edges to eye space by camera × tilt: they must lie in the x-y plane.
  glRotatef(30, 0, 1, 0);
  glRotatef(40, 1, 0, 0);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glLoadIdentity();
  const float* v = r.vertices;
  for (int corner : {1, 2}) {
    const float e[3] = {v[corner * 3] - v[0], v[corner * 3 + 1] - v[1], v[corner * 3 + 2] - v[2]};
    const float eyeZ = m[2] * e[0] + m[6] * e[1] + m[10] * e[2];
    EXPECT_NEAR(eyeZ, 0, 1e-4);
  }
}

}  // namespace
