// One particle of a particle system: a plain record that the system's Reset fills.
#pragma once

#include "Classes/Color4f.h"
#include "Classes/Vector3f.h"

class Particle {
 public:
  Vector3f position;  // absolute, or relative to the system's origin (the system decides)
  Vector3f velocity;  // world units per step
  Color4f color;      // the start colour where the system fades between two
  Color4f endColor;
  float life;  // alive while life plus the frame's jitter is above 0; usually the alpha
  float size;

  // At rest at (0, 0, 0), both colours opaque black.
  Particle();
};
