// A catalogue shell on its way up: it leaves the mortar fast and slows to a stop
// at its calibre's burst height, reached when its rise time is up. A dark shell
// shows only a faint trail of sparks; a comet-tailed one rises on a bright tail.
// Positions are absolute world coordinates; origin is the shell.
#pragma once

#include "Classes/QuadBatch.h"
#include "Classes/Rocket.h"
#include "Classes/ShellCatalogue.h"

#include <vector>

class ShellRise : public Rocket {
 public:
  explicit ShellRise(const Shell& shell);
  // Fired from the ground point (x, z).
  void Fire(float x, float z);
  // The same from launch.x and launch.z (a rise has no arrays for the rocket's trail).
  void Reset(Vector3f launch) override { Fire(launch.x, launch.z); }
  void Draw(float dt) override;
  // Advances the shell and its trail by dt seconds.
  void Step(float dt);

  struct Spark {
    Vector3f position, velocity;
    float age = 0, life = 1;
  };
  std::vector<Spark> sparks;
  Shell shell;
  Vector3f ground;  // where it was fired from
  Vector3f drift;   // units a second across, from a mortar never quite upright
  float clock = 0;  // seconds since it was fired
  float emitClock = 0;

 private:
  QuadBatch batch;
};
