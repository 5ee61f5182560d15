/*
 * Scales rand() to a fraction and builds ranges and chances on it.
 */
#include "MathUtils.h"

#include <cmath>
#include <cstdlib>

float UnitRandom() {
  return static_cast<float>(rand()) * 4.656613e-10f;  // 2^-31
}

float Random(float min, float max) {
  return min + UnitRandom() * (max - min);
}

int RandomInt(int min, int max) {
  // 0.99 rather than 1 keeps u = 1 from yielding max + 1.
  const double u = UnitRandom();
  // For 1 to 3 the factor is 2.99, so u = 1 gives 1 + 2 = 3.
  return static_cast<int>(min + std::floor(u * (static_cast<double>(max) + 0.99 - min)));
}

bool PercentChance(float percent) {
  return UnitRandom() * 100.0f < percent;
}

float Min(float a, float b) {
  return a < b ? a : b;
}
