#include "Classes/Vector3f.h"

#include "Platform/GLES.h"

#include <cmath>

void Vector3f::Set(float nx, float ny, float nz) {
  x = nx;
  y = ny;
  z = nz;
}

void Vector3f::Scale(float f) {
  x *= f;
  y *= f;
  z *= f;
}

float Vector3f::Length() const {
  return sqrtf(x * x + y * y + z * z);
}

void Vector3f::Normalize() {
  const float length = Length();
  if (length == 0) return;
  x /= length;
  y /= length;
  z /= length;
}

void Vector3f::GetUpRightVectors(Vector3f* up, Vector3f* right) {
  // Column-major: the rows of the rotation part are the eye's axes in model space.
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  right->Set(m[0], m[4], m[8]);
  up->Set(m[1], m[5], m[9]);
}
