// The burst of a catalogue shell: one star system that draws every kind from its
// description (pattern, stars, reach, burn, drag, tails, split, strobe, glitter,
// crackle, sub-shells). Stars are heavy, burning pellets thrown from the centre;
// sparks are what they shed: tail sparks, glitter's late flashes, crackle's pops.
// Positions are relative to the burst's centre (origin), in show units.
//
// Step advances the physics and needs no GL; Draw steps, then draws.
#pragma once

#include "Classes/ParticleSystem.h"
#include "Classes/QuadBatch.h"
#include "Classes/ShellCatalogue.h"

#include <vector>

class ShellStars : public ParticleSystem {
 public:
  struct Star {
    Vector3f position, velocity;
    StarColour colour = StarColour::white, change = StarColour::none;
    float age = 0, burn = 1, size = 1, drag = 1, gravity = 0;
    float splitAt = 0;     // seconds of age at which it splits; 0: never
    int splitInto = 0;     // 4: a crossette's cross; more: a sub-shell's burst
    float strobeHz = 0, strobePhase = 0;
    float tailClock = 0;   // seconds since its last tail spark or glitter
    bool alive = true;
    bool subShell = false;  // a multi-break's small shell: a faint spark until it bursts
  };
  struct Spark {
    Vector3f position, velocity;
    Color4f colour;
    float age = 0, delay = 0, life = 1, size = 0.3f, drag = 2, gravity = 3;
  };

  explicit ShellStars(const Shell& shell);

  // The burst at `position`: every star thrown out at once.
  void Reset(Vector3f position) override;
  void Draw(float dt, int count) override;
  // Advances every star and spark by dt seconds (0: nothing moves).
  void Step(float dt);

  // Whether star `star` gives light now (a strobe's dark phase does not).
  bool Lit(const Star& star) const;
  // Its colour now: the shell's, or after halfway the colour it changes to.
  static StarColour ColourNow(const Star& star);

  // Stars and sparks alive now.
  int LiveStars() const;
  int LiveSparks() const;
  // Quads the last Draw drew.
  int QuadsDrawn() const { return batch.Quads(); }
  // Seconds from the burst until the last spark is out.
  float Duration() const;

  Shell shell;
  std::vector<Star> stars;
  std::vector<Spark> sparks;
  // The sub-shells' burst points and times after the burst (multi-break).
  struct SubBurst {
    Vector3f at;
    float time;
  };
  std::vector<SubBurst> subBursts;

 private:
  void ThrowStars();
  // Star i's colour: the shell's, or in turn each of its mixed colours.
  StarColour Mixed(int i) const;
  Star NewStar(const Vector3f& direction, float speed, StarColour colour) const;
  void Split(const Star& star);
  void Pop(const Star& star);
  void Shed(Star& star, float dt);
  void AddSpark(const Spark& spark);
  QuadBatch batch;
};
