/*
 * Covers Vector3f's arithmetic, including the zero vector, and the up and right vectors it derives
 * from the current GL modelview matrix.
 */
#include "Classes/Vector3f.h"
#include "HeadlessGL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Vector3f, DefaultIsZero) {
  const Vector3f v;
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, 0);
}

TEST(Vector3f, LengthScaleNormalize) {
  Vector3f v(3, 4, 0);
  EXPECT_FLOAT_EQ(v.Length(), 5);
  v.Set(3, 0, 4);
  v.Normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  v.Scale(0);
  EXPECT_EQ(v.Length(), 0);
}

TEST(Vector3f, NormalizeLeavesZeroAlone) {
  Vector3f v;
  v.Normalize();
  // Dividing by a length of 0 would turn the components into NaN, which would also fail these
  // comparisons.
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, 0);
  EXPECT_FALSE(std::isnan(v.x));
}

TEST(Vector3f, UpRightFollowTheModelViewMatrix) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  Vector3f up, right;
  Vector3f::GetUpRightVectors(&up, &right);
  EXPECT_EQ(right.x, 1);
  EXPECT_EQ(right.y, 0);
  EXPECT_EQ(up.y, 1);
  EXPECT_EQ(up.x, 0);

  // Turned 90 degrees about z, the camera's right is the model's -y.
  glRotatef(90, 0, 0, 1);
  // The vectors are the matrix's first two rows: after the turn the first is (0, -1, 0) and the
  // second (1, 0, 0).
  Vector3f::GetUpRightVectors(&up, &right);
  EXPECT_NEAR(right.x, 0, 1e-6);
  EXPECT_NEAR(right.y, -1, 1e-6);
  EXPECT_NEAR(up.x, 1, 1e-6);
  EXPECT_NEAR(up.y, 0, 1e-6);
  glLoadIdentity();
}

}  // namespace
