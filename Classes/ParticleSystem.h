// The base of every particle system: a fixed pool of particles, the GL client
// arrays they are drawn from (four vertices per particle, two camera-facing
// triangles through six indices), spawn parameters, four colour palettes and
// ChooseColor.
//
// Everything is allocated once by the constructor and released by the destructor;
// Reset and Draw only overwrite. Subclasses add plain value fields only, so
// deleting any system through a ParticleSystem* releases all it owns.
#pragma once

#include "Classes/Color4f.h"
#include "Classes/Particle.h"
#include "Classes/Vector3f.h"

#include <cstdint>

constexpr int PARTICLE_COUNT = 400;
// A particle's quad is four vertices (bottom-left, bottom-right, top-left,
// top-right) drawn as the triangles 0 1 2 and 3 1 2: GL transforms each corner
// once, where six vertices of two separate triangles cost half as much again.
constexpr int VERTICES_PER_PARTICLE = 4;
// The triangle corners a quad draws: the unit of the counts handed to the drawing
// functions below, so that a count may end within a quad.
constexpr int INDICES_PER_PARTICLE = 6;

class ParticleSystem {
 public:
  Vector3f* positionMin;  // box of random spawn offsets around origin
  Vector3f* positionMax;
  Vector3f* velocityMin;  // box of random initial velocities
  Vector3f* velocityMax;
  Color4f* startColor;  // the base colours ChooseColor jitters
  Color4f* endColor;
  Color4f paletteA[3];  // red, white, blue
  Color4f paletteB[2];  // orange, violet
  Color4f paletteC[2];  // yellow, blue
  Color4f paletteD[2];  // red, green
  Vector3f* origin;     // the rocket's head, a burst's centre
  Particle particles[PARTICLE_COUNT];
  Vector3f* rotationAxis;  // whole-system rotation, for the systems that tilt
  float rotationAngle;     // degrees
  float* vertices;         // PARTICLE_COUNT * 4 * (x, y, z)
  int16_t* texCoords;      // PARTICLE_COUNT * 4 * (s, t)
  float* colors;           // PARTICLE_COUNT * 4 * (r, g, b, a), kept as computed
  float* drawnColors;      // `colors` clamped to [0, 1]: what GL draws from
  uint16_t* drawnIndices;  // the triangles of the quads that add any light, in order
  uint32_t texture;        // sprite bound while drawing; set by the creator
  float elapsed;           // seconds since the system began
  int32_t timeOfDay;       // 7, 9 or 12; read by the star field only
  float lastStep;          // step of the previous Draw; -1 after Reset
  bool colorFade;          // fade each particle from color to endColor
  int32_t peakCount;       // most fireworks Draw has been told about since Reset

  ParticleSystem() : ParticleSystem(true) {}
  virtual ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // (Re)starts the system at `position`.
  virtual void Reset(Vector3f position);
  // Advances by the frame time dt (seconds, 0 while paused) and draws; `count`
  // is the number of fireworks alive in the show.
  virtual void Draw(float dt, int count);

  // Colours particle `index` from a palette (t < 0.25) or from the jittered base
  // colours (t <= 1), writing `out` and the particle's four vertex colours; t > 1
  // changes nothing. The vertex colours take startColor even when useEnd is set.
  void ChooseColor(float t, Color4f& out, int index, bool useEnd);

 protected:
  // quadArrays false: a system that draws from arrays of its own leaves the five
  // quad arrays null (they are large, and zeroed for every burst).
  explicit ParticleSystem(bool quadArrays);
  // Hands the three arrays to GL (stride 0; the colours as drawnColors), enables
  // their client states and binds `texture`: the set-up every quad-drawing system
  // starts with.
  void BindQuadArrays();
  // Colours outside [0, 1] (jitter, lives above 1 as alpha) draw as their nearest
  // bound; this GL takes them as they are, so the colours of the quads that the
  // first `cornerCount` triangle corners (six a quad) reach are clamped into
  // drawnColors. Call after writing the colours, before drawing them.
  // Also lists into drawnIndices the triangles of those quads among them with any
  // alpha above 0 (the triangles that add light), and returns how many indices it
  // listed; of a last partial quad only its whole triangles.
  int ClampDrawnColors(int cornerCount);
  // The first `indexCount` indices of drawnIndices as triangles.
  void DrawListedTriangles(int indexCount);
  // ClampDrawnColors, then the listed triangles: what the first `cornerCount`
  // triangle corners of the quads would show.
  void DrawQuadTriangles(int cornerCount);
  // BindQuadArrays, then the camera's axes in the current model-view space.
  void BeginQuads(Vector3f* up, Vector3f* right);
  // The texture corners of particle `index`'s quad.
  void SetQuadTexCoords(int index);
  // Particle `index`'s quad: a square of half-size h around p, facing the camera
  // whose axes are `right` and `up`.
  void SetQuad(int index, const Vector3f& p, float h, const Vector3f& right, const Vector3f& up);
  // The r, g, b or the alpha of particle `index`'s four vertex colours.
  void SetQuadColor(int index, float r, float g, float b);
  void SetQuadAlpha(int index, float a);
  // Updates the largest firework count seen since Reset.
  void RecordCount(int count);
  // One step of a burst spark, in this order: move, slow by drag, age by
  // lifeStep (plus noise of up to 0.02 when lifeNoise is set), then sink by
  // pullPerSize * size once per call plus a little noise scaled by the step.
  void StepSpark(Particle& p, float step, float drag, float lifeStep, bool lifeNoise,
                 float pullPerSize);

  // Burst set-up, in the order the random numbers are drawn (a seed must
  // reproduce a burst): origin at `position`, a random startColor then endColor
  // (r, g, b each), the spawn box at the origin, the velocity box from
  // (-1, -1, -1) to (1, 1, 1).
  void BeginBurst(const Vector3f& position);
  // A direction from the velocity box (x, y, z drawn in order), normalised.
  Vector3f RandomDirection();
  // Particle `index`'s two colours from the shared choosers u1 and u2; its four
  // vertex colours keep what the second choice writes.
  void ChooseColors(int index, float u1, float u2);
  // A spark at the centre with a random direction and its two colours.
  void StartSpark(int index, float u1, float u2);
  // A life of 0.6 to 3.6, a size in [minSize, maxSize] and the quad's texture corners.
  void StartLife(int index, float minSize, float maxSize);

  // rotationAngle from [minAngle, maxAngle] degrees, then rotationAxis with
  // x, y, z each from [0, 1], not normalised (glRotatef does that).
  void RandomTilt(float minAngle, float maxAngle);
  // The start of a spark of a flat burst whose velocity holds its unnormalised
  // direction in the plane: at the centre, the direction normalised and its y
  // squashed, the two colours, a speed within 0.025 of `speed`, a life of 0.6
  // to 3.6, a size of 0.06 to 0.3, the quad's texture corners.
  void StartFlatSpark(int index, float squash, float speed, float u1, float u2);

  // Load shedding: with peakCount fireworks seen, `full` shrinks to
  // full * (1 - peakCount / 60), computed exactly. CountBelow is how many indices
  // i = 0, 1, ... lie below that share divided by `divisor`; WholePart its whole
  // number part. Both are 0 once the share is not positive.
  int CountBelow(int full, int divisor) const;
  int WholePart(int full) const;

  // Writes Lerp(p.color, p.endColor, t)'s r, g, b into quad `slot`'s colours.
  void FadeColor(int slot, const Particle& p, float t);

  // The tilted flat bursts (ring, smiley): advances particles 0 to active - 1
  // by dt, each twinkling, sinking along the tilted plane's y and fading over
  // 1.8 s when colorFade is set, then draws `cornerCount` triangle corners rotated
  // by rotationAngle about rotationAxis around origin.
  void DrawTiltedSparks(float dt, int active, int cornerCount);
};
