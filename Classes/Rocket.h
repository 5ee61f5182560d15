// The rising half of a firework: an invisible head climbing under a slight
// gravity and a trail of 50 sparks (particles 0 to 49, a ring buffer refilled at
// the head) that redden, grow and fade. Positions are absolute world coordinates.
//
// The firework calls the one-argument Draw directly; the virtual two-argument
// slot keeps the base's, which does nothing. The first paused frame (dt = 0)
// runs the physics once with a step of 0; the paused frames after it move nothing.
#pragma once

#include "Classes/ParticleSystem.h"

constexpr int ROCKET_TRAIL = 50;

class Rocket : public ParticleSystem {
 public:
  Vector3f headVelocity;  // world units per step
  int32_t nextParticle;   // trail slot the next emission reuses

  Rocket() : nextParticle(0) {}

 protected:
  // A rise that draws from arrays of its own (see ParticleSystem).
  explicit Rocket(bool quadArrays) : ParticleSystem(quadArrays), nextParticle(0) {}

 public:
  // launch.x and launch.z are the point on the ground; launch.y adjusts the rise speed.
  void Reset(Vector3f launch) override;
  // (Re)emits trail spark `index` at the head; the step is not used.
  void ResetParticle(int index, float step);
  using ParticleSystem::Draw;
  // Advances the head and the trail by dt seconds and draws the 50 trail quads.
  virtual void Draw(float dt);

 private:
  void Emit(float step, float lift);
};
