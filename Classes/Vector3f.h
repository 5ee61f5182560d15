// A point or direction in world units, passed by value.
#pragma once

class Vector3f {
 public:
  float x, y, z;

  Vector3f() : x(0), y(0), z(0) {}
  Vector3f(float x, float y, float z) : x(x), y(y), z(z) {}

  void Set(float x, float y, float z);
  void Scale(float f);
  float Length() const;
  // A zero vector stays zero.
  void Normalize();

  // The camera's right and up axes in the coordinates about to be drawn in,
  // read from the current GL model-view matrix. Needs a current GL context.
  static void GetUpRightVectors(Vector3f* up, Vector3f* right);
};
