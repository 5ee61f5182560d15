/*
 * Moves a catalogue shell from the ground to its burst height and draws it with the sparks it
 * sheds. Fire must come first, as it sets the start point, drift and clocks; each Draw then runs
 * Step and rebuilds the quads from the sparks still glowing. The height follows from the clock
 * rather than from a summed velocity, so the frame rate doesn't change the climb.
 */
#include "Classes/ShellRise.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGround = -100;  // the ground's height in world units

}  // namespace

// Passes false because the trail lives in sparks and batch, not in the base's quad arrays.
ShellRise::ShellRise(const Shell& shell) : Rocket(false), shell(shell) {}

void ShellRise::Fire(float x, float z) {
  ground = Vector3f(x, kGround, z);
  drift = Vector3f(Random(-1.5f, 1.5f), 0, Random(-1.5f, 1.5f));
  origin->Set(x, kGround, z);
  clock = 0;
  emitClock = 0;
  sparks.clear();
}

void ShellRise::Step(float dt) {
  // Also turns away NaN; on a paused frame Draw still shows the trail where it stood.
  if (!(dt > 0)) return;
  clock += dt;
  elapsed = clock;
  // Slowed evenly to a stop at the top: height H (2u - u^2) with u the share of the rise.
  const float rise = RiseTime(shell.calibre);
  // Held at 1, or the parabola would bring the shell down again. Halfway through the time it has
  // three quarters of the height: 87.75 of 117 units for 3 inches.
  const float u = std::min(1.0f, clock / rise);
  const float height = BurstHeight(shell.calibre) * (2 * u - u * u);
  const Vector3f previous = *origin;
  origin->Set(ground.x + drift.x * clock, kGround + height, ground.z + drift.z * clock);

  const bool comet = shell.kind != nullptr && shell.kind->rise == ShellRiseKind::comet;
  const float rate = comet ? 90.0f : 30.0f;
  // The remainder carries over, so the rate holds at any step: a comet at 60 frames a second
  // averages 1.5 sparks a frame.
  emitClock += dt;
  int emitted = 0;
  while (emitClock >= 1 / rate) {
    emitClock -= 1 / rate;
    // Spread along the step's path so a fast shell leaves a line, not beads.
    const float along = static_cast<float>(emitted++) / std::max(1.0f, rate * dt);
    Spark spark;
    spark.position = Vector3f(previous.x + (origin->x - previous.x) * along,
                              previous.y + (origin->y - previous.y) * along,
                              previous.z + (origin->z - previous.z) * along);
    spark.velocity = Vector3f(Random(-1, 1), Random(-3, 0), Random(-1, 1));
    spark.life = comet ? Random(0.4f, 0.8f) : Random(0.2f, 0.5f);
    sparks.push_back(spark);
  }
  for (Spark& spark : sparks) {
    spark.velocity.y -= 4 * dt;
    spark.position.x += spark.velocity.x * dt;
    spark.position.y += spark.velocity.y * dt;
    spark.position.z += spark.velocity.z * dt;
    spark.age += dt;
  }
  // Removing spent sparks here keeps age below life, so the opacity worked out in Draw stays above
  // zero.
  sparks.erase(std::remove_if(sparks.begin(), sparks.end(), [](const Spark& s) { return s.age >= s.life; }),
               sparks.end());
}

void ShellRise::Draw(float dt) {
  Step(dt);
  Vector3f up, right;
  Vector3f::GetUpRightVectors(&up, &right);
  batch.Clear();
  const bool comet = shell.kind != nullptr && shell.kind->rise == ShellRiseKind::comet;
  const bool trunk = shell.kind != nullptr && shell.kind->pattern == ShellPattern::palm;
  // Charcoal sparks: gold, dim for a dark shell; a comet's brighter and larger.
  const Color4f gold = StarColourLight(StarColour::gold);
  const float size = trunk ? 1.1f : comet ? 0.7f : 0.35f;
  const float brightness = comet ? 0.9f : 0.35f;
  for (const Spark& spark : sparks) {
    const float a = brightness * (1 - spark.age / spark.life);
    batch.Add(spark.position, size * (1 - 0.5f * spark.age / spark.life), right, up, gold.r, gold.g, gold.b, a);
  }
  if (comet) batch.Add(*origin, size * 1.6f, right, up, gold.r, gold.g, gold.b, 1);
  // Drawn without a translation, since the sparks are already in world coordinates.
  batch.Draw(texture);
}
