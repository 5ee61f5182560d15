// The night sky: 300 untextured points on a dome of radius 400 around the world
// origin, brighter towards the zenith, flickering through a chained sine term
// and scaled by the time of day (7, 9 or 12) in `timeOfDay`.
//
// Draw expects texturing off and blending on (the frame sets both) and draws in
// the current model-view space; it disables the texture-coordinate array.
#pragma once

#include "Classes/ParticleSystem.h"

constexpr int STAR_COUNT = 300;

class Stars : public ParticleSystem {
 public:
  Stars() {}

  // Places the stars; the dome is always centred on the origin, whatever `position`.
  void Reset(Vector3f position) override;
  // `count` is not used; with dt = 0 the sky stands still.
  void Draw(float dt, int count) override;

  float brightness = 1;  // scales every star's alpha as drawn (a lit sky dims them)
};
