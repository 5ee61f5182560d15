#include "Classes/ShellStars.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSparkCapacity = 2400;  // a willow's tails at their longest stay under this
constexpr int kColourSamples = 32;    // the particles the lit sky reads a burst's colour from
constexpr float kHotBlue = 0.3f;      // seconds a blue star burns whitish

// Larger shells carry more, bigger and longer-burning stars.
float CountShare(int calibre) { return 1 + 0.35f * static_cast<float>(calibre - kSmallestCalibre); }
float BurnShare(int calibre) { return 1 + 0.12f * static_cast<float>(calibre - kSmallestCalibre); }
// A star's glow is drawn a quarter larger than its catalogue size: the soft sprite's
// edge is faint.
float SizeShare(int calibre) { return 1.25f * std::sqrt(BurstReach(calibre) / BurstReach(kSmallestCalibre)); }

Vector3f Scaled(const Vector3f& v, float f) { return Vector3f(v.x * f, v.y * f, v.z * f); }

Vector3f Cross(const Vector3f& a, const Vector3f& b) {
  return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3f Normalized(Vector3f v) {
  v.Normalize();
  return v;
}

// One step through the air: slowed by drag (exactly, whatever the step), pulled
// down, then moved.
void Fly(Vector3f* position, Vector3f* velocity, float drag, float gravity, float dt) {
  *velocity = Scaled(*velocity, std::exp(-drag * dt));
  velocity->y -= gravity * dt;
  position->x += velocity->x * dt;
  position->y += velocity->y * dt;
  position->z += velocity->z * dt;
}

// A direction evenly spread over the sphere.
Vector3f SphereDirection() {
  const float y = Random(-1, 1), angle = Random(0, 2 * kPi);
  const float r = std::sqrt(std::max(0.0f, 1 - y * y));
  return Vector3f(r * std::cos(angle), y, r * std::sin(angle));
}

// The heart's outline at parameter t (0 to 2 pi), about unit size, point down.
void HeartPoint(float t, float* x, float* y) {
  const float s = std::sin(t);
  *x = 16 * s * s * s / 17;
  *y = (13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t)) / 17;
}

// A five-pointed star's outline at share u (0 to 1) of the way round, unit size.
void StarPoint(float u, float* x, float* y) {
  const float edges = 10 * u;
  const int edge = std::min(9, static_cast<int>(edges));
  const float along = edges - static_cast<float>(edge);
  auto corner = [](int k, float* cx, float* cy) {
    const float r = k % 2 == 0 ? 1.0f : 0.4f;
    const float angle = kPi / 2 + static_cast<float>(k) * kPi / 5;
    *cx = r * std::cos(angle);
    *cy = r * std::sin(angle);
  };
  float x0, y0, x1, y1;
  corner(edge, &x0, &y0);
  corner(edge + 1, &x1, &y1);
  *x = x0 + (x1 - x0) * along;
  *y = y0 + (y1 - y0) * along;
}

}  // namespace

ShellStars::ShellStars(const Shell& shell) : ParticleSystem(false), shell(shell) {}

ShellStars::Star ShellStars::NewStar(const Vector3f& direction, float speed, StarColour colour) const {
  const ShellKind& kind = *shell.kind;
  Star star;
  star.velocity = Scaled(direction, speed * Random(0.95f, 1.05f));
  star.colour = colour;
  star.change = shell.change;
  star.burn = kind.burn * BurnShare(shell.calibre) * Random(0.9f, 1.1f);
  star.size = kind.starSize * SizeShare(shell.calibre);
  star.drag = kind.drag;
  star.gravity = kind.gravity;
  if (kind.strobe) {
    star.strobeHz = Random(5, 15);
    star.strobePhase = UnitRandom();
  }
  return star;
}

void ShellStars::Reset(Vector3f position) {
  *origin = position;
  elapsed = 0;
  lastStep = -1;
  peakCount = 0;
  stars.clear();
  sparks.clear();
  subBursts.clear();
  ThrowStars();
  const Color4f light = StarColourLight(shell.colour);
  for (int i = 0; i < kColourSamples; ++i) {
    particles[i].color = light;
    particles[i].size = 0.8f + 0.2f * static_cast<float>(shell.calibre - kSmallestCalibre);
  }
}

void ShellStars::ThrowStars() {
  const ShellKind& kind = *shell.kind;
  const float reach = kind.reach * BurstReach(shell.calibre);
  const float speed = reach * kind.drag;  // with drag k a star thrown at v stops v / k away
  const int count = static_cast<int>(std::lround(static_cast<float>(kind.stars) * CountShare(shell.calibre)));
  const StarColour inner = shell.pistil != StarColour::none ? shell.pistil : shell.colour;

  switch (kind.pattern) {
    case ShellPattern::sphere:
      for (int i = 0; i < count; ++i) stars.push_back(NewStar(SphereDirection(), speed, Mixed(i)));
      break;
    case ShellPattern::ring:
    case ShellPattern::doubleRing: {
      // Seen at an angle: each ring's plane tipped 30 to 70 degrees from level.
      const int rings = kind.pattern == ShellPattern::doubleRing ? 2 : 1;
      for (int ring = 0; ring < rings; ++ring) {
        const float yaw = Random(0, 2 * kPi), tip = Random(30, 70) * kPi / 180;
        const Vector3f a(std::cos(yaw), 0, std::sin(yaw));
        const Vector3f b = Normalized(Vector3f(-std::sin(yaw) * std::cos(tip), std::sin(tip), std::cos(yaw) * std::cos(tip)));
        const int n = count / rings;
        for (int i = 0; i < n; ++i) {
          const float angle = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
          const Vector3f d(a.x * std::cos(angle) + b.x * std::sin(angle), a.y * std::cos(angle) + b.y * std::sin(angle),
                           a.z * std::cos(angle) + b.z * std::sin(angle));
          stars.push_back(NewStar(d, speed, ring == 0 ? shell.colour : inner));
        }
      }
      break;
    }
    case ShellPattern::heart:
    case ShellPattern::star: {
      // Laid out in one upright plane: read from in front, a line from the side.
      const float yaw = Random(0, 2 * kPi);
      const Vector3f across(std::cos(yaw), 0, std::sin(yaw));
      for (int i = 0; i < count; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(count);
        float x, y;
        if (kind.pattern == ShellPattern::heart)
          HeartPoint(2 * kPi * u, &x, &y);
        else
          StarPoint(u, &x, &y);
        Star star = NewStar(Vector3f(across.x * x, y, across.z * x), speed, shell.colour);
        star.velocity = Vector3f(across.x * x * speed, y * speed, across.z * x * speed);  // no jitter: the shape holds
        stars.push_back(star);
      }
      break;
    }
    case ShellPattern::palm: {
      // 6 to 10 heavy comets thrown up and out, to arc down like fronds.
      const int comets = RandomInt(6, 10);
      for (int i = 0; i < comets; ++i) {
        const float azimuth = 2 * kPi * (static_cast<float>(i) + Random(-0.2f, 0.2f)) / static_cast<float>(comets);
        const float elevation = Random(15, 55) * kPi / 180;
        const Vector3f d(std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                         std::cos(elevation) * std::sin(azimuth));
        stars.push_back(NewStar(d, speed, shell.colour));
      }
      break;
    }
    case ShellPattern::multiBreak: {
      // 3 to 5 small shells spread round the sky, each bursting at its own moment.
      const int shells = RandomInt(3, 5);
      for (int i = 0; i < shells; ++i) {
        const float azimuth = 2 * kPi * (static_cast<float>(i) + Random(-0.15f, 0.15f)) / static_cast<float>(shells);
        const float elevation = Random(-10, 40) * kPi / 180;
        const Vector3f d(std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                         std::cos(elevation) * std::sin(azimuth));
        Star star = NewStar(d, speed, i % 2 == 0 ? shell.colour : inner);
        star.subShell = true;
        star.splitAt = 0.45f + 0.22f * static_cast<float>(i) + Random(0, 0.1f);
        star.splitInto = static_cast<int>(std::lround(30 * CountShare(shell.calibre)));
        star.burn = star.splitAt;
        star.size *= 0.5f;
        stars.push_back(star);
      }
      break;
    }
  }

  // A pistil: an inner core of slower stars in another colour.
  if (shell.pistil != StarColour::none &&
      (kind.pattern == ShellPattern::sphere || kind.pattern == ShellPattern::ring)) {
    const int n = std::max(6, count / 3);
    for (int i = 0; i < n; ++i) stars.push_back(NewStar(SphereDirection(), speed * 0.4f, shell.pistil));
  }
  if (kind.splitAt > 0)
    for (Star& star : stars) {
      star.splitAt = kind.splitAt + Random(-0.2f, 0.2f);  // 0.4 to 0.8 s
      star.splitInto = 4;
    }
}

StarColour ShellStars::Mixed(int i) const {
  int n = 1;
  while (n < 3 && shell.mixed[n - 1] != StarColour::none) ++n;
  return i % n == 0 ? shell.colour : shell.mixed[i % n - 1];
}

bool ShellStars::Lit(const Star& star) const {
  if (!star.alive) return false;
  if (star.strobeHz <= 0) return true;
  const float phase = star.age * star.strobeHz + star.strobePhase;
  return phase - std::floor(phase) < 0.5f;
}

StarColour ShellStars::ColourNow(const Star& star) {
  return star.change != StarColour::none && star.age > star.burn * 0.5f ? star.change : star.colour;
}

void ShellStars::AddSpark(const Spark& spark) {
  if (static_cast<int>(sparks.size()) < kSparkCapacity) sparks.push_back(spark);
}

// A crossette's star breaks into four in a cross across its path; a sub-shell
// bursts into a small sphere of its own.
void ShellStars::Split(const Star& star) {
  const ShellKind& kind = *shell.kind;
  Star child = star;
  child.age = 0;
  child.splitAt = 0;
  child.splitInto = 0;
  child.subShell = false;
  child.size = kind.starSize * SizeShare(shell.calibre);
  if (star.subShell) {
    subBursts.push_back({star.position, elapsed});
    const float speed = 0.4f * BurstReach(shell.calibre) * kind.drag;
    child.burn = kind.burn * BurnShare(shell.calibre);
    for (int i = 0; i < star.splitInto; ++i) {
      Star s = child;
      s.velocity = Scaled(SphereDirection(), speed * Random(0.9f, 1.1f));
      s.burn *= Random(0.9f, 1.1f);
      stars.push_back(s);
    }
    return;
  }
  // The arms fly out about as fast as the star was thrown, so the cross reads.
  const float pace = 0.5f * kind.reach * BurstReach(shell.calibre) * kind.drag;
  const Vector3f along = Normalized(star.velocity);
  Vector3f side = Cross(along, Vector3f(0, 1, 0));
  if (side.Length() < 1e-3f) side = Vector3f(1, 0, 0);
  side = Normalized(side);
  const Vector3f other = Cross(along, side);
  const Vector3f arms[4] = {side, Scaled(side, -1), other, Scaled(other, -1)};
  child.burn = std::max(0.6f, star.burn - star.age);
  for (const Vector3f& arm : arms) {
    Star s = child;
    s.velocity = Vector3f(star.velocity.x * 0.4f + arm.x * pace, star.velocity.y * 0.4f + arm.y * pace,
                          star.velocity.z * 0.4f + arm.z * pace);
    stars.push_back(s);
  }
}

// A crackling star's end: a shower of tiny bright pops.
void ShellStars::Pop(const Star& star) {
  for (int i = 0; i < 10; ++i) {
    Spark pop;
    pop.position = star.position;
    pop.velocity = Scaled(SphereDirection(), Random(1, 4));
    pop.colour = StarColourLight(i % 2 == 0 ? StarColour::white : StarColour::silver);
    pop.delay = Random(0, 0.35f);
    pop.life = Random(0.04f, 0.1f);
    pop.size = star.size * 1.2f;
    pop.gravity = 0;
    AddSpark(pop);
  }
}

// What a burning star leaves behind this step: tail sparks, glitter.
void ShellStars::Shed(Star& star, float dt) {
  const ShellKind& kind = *shell.kind;
  const float rate = star.subShell ? 20 : kind.glitter ? 14 : kind.tailRate;
  if (rate <= 0) return;
  star.tailClock += dt;
  while (star.tailClock >= 1 / rate) {
    star.tailClock -= 1 / rate;
    Spark spark;
    spark.position = star.position;
    spark.velocity = Vector3f(star.velocity.x * 0.15f + Random(-0.5f, 0.5f), star.velocity.y * 0.15f + Random(-0.5f, 0.5f),
                              star.velocity.z * 0.15f + Random(-0.5f, 0.5f));
    if (kind.glitter && !star.subShell) {
      // Dark at first, then a brief flash well behind the star.
      spark.colour = StarColourLight(StarColour::white);
      spark.delay = Random(0.15f, 0.45f);
      spark.life = Random(0.08f, 0.14f);
      spark.size = star.size * 1.2f;
    } else {
      spark.colour = StarColourLight(star.subShell ? StarColour::gold : ColourNow(star));
      spark.life = (star.subShell ? 0.3f : kind.tailLife) * Random(0.6f, 1);
      spark.size = star.size * 0.6f;
      spark.drag = 2.5f;
      spark.gravity = 2;
    }
    AddSpark(spark);
  }
}

void ShellStars::Step(float dt) {
  if (!(dt > 0)) return;
  elapsed += dt;
  // Stars added by splits this step start moving next step.
  const size_t count = stars.size();
  for (size_t i = 0; i < count; ++i) {
    Star& star = stars[i];
    if (!star.alive) continue;
    Fly(&star.position, &star.velocity, star.drag, star.gravity, dt);
    star.age += dt;
    if (star.splitAt > 0 && star.age >= star.splitAt) {
      const Star parent = star;  // Split may grow the vector
      star.alive = false;
      Split(parent);
      continue;
    }
    if (star.age >= star.burn) {
      star.alive = false;
      if (shell.kind->crackle) Pop(star);
      continue;
    }
    Shed(stars[i], dt);
  }
  for (Spark& spark : sparks) {
    Fly(&spark.position, &spark.velocity, spark.drag, spark.gravity, dt);
    spark.age += dt;
  }
  sparks.erase(std::remove_if(sparks.begin(), sparks.end(),
                              [](const Spark& s) { return s.age >= s.delay + s.life; }),
               sparks.end());
  stars.erase(std::remove_if(stars.begin(), stars.end(), [](const Star& s) { return !s.alive; }), stars.end());
}

int ShellStars::LiveStars() const { return static_cast<int>(stars.size()); }
int ShellStars::LiveSparks() const { return static_cast<int>(sparks.size()); }

float ShellStars::Duration() const {
  const ShellKind& kind = *shell.kind;
  float end = 0;
  for (const Star& star : stars) {
    float last = star.burn;
    if (star.subShell) last = star.splitAt + kind.burn * BurnShare(shell.calibre) * 1.1f;
    else if (star.splitAt > 0) last = std::max(star.splitAt + 0.6f, star.burn);
    end = std::max(end, last);
  }
  return end + std::max(kind.tailLife, 0.5f);
}

void ShellStars::Draw(float dt, int count) {
  RecordCount(count);
  Step(dt);
  Vector3f up, right;
  Vector3f::GetUpRightVectors(&up, &right);
  const Vector3f toward(right.y * up.z - right.z * up.y, right.z * up.x - right.x * up.z, right.x * up.y - right.y * up.x);
  batch.Clear();
  const bool gold = shell.colour == StarColour::gold;
  const float streak = shell.kind->streak;
  for (const Star& star : stars) {
    if (!Lit(star)) continue;
    Color4f c = StarColourLight(ColourNow(star));
    if (ColourNow(star) == StarColour::blue && star.age < kHotBlue) {
      // Copper burns whitish while the star is hottest, just after the burst.
      const float white = 0.5f * (1 - star.age / kHotBlue);
      c = Color4f(c.r + (1 - c.r) * white, c.g + (1 - c.g) * white, 1, 1);
    }
    // Stars dim as they burn out; a crackling one burns bright to its end and pops.
    float a = shell.kind->crackle ? 1 : std::min(1.0f, (star.burn - star.age) / (0.3f * star.burn));
    if (star.subShell) a = 0.35f;
    if (gold) a *= Random(0.7f, 1);  // charcoal and iron flicker
    if (streak > 0) {
      const Vector3f& v = star.velocity;
      const Vector3f tail(star.position.x - v.x * streak, star.position.y - v.y * streak, star.position.z - v.z * streak);
      batch.AddStreak(tail, star.position, star.size * 0.7f, toward, c.r, c.g, c.b, a * 0.8f);
    }
    batch.Add(star.position, star.size, right, up, c.r, c.g, c.b, a);
  }
  for (const Spark& spark : sparks) {
    if (spark.age < spark.delay) continue;
    const float a = 1 - (spark.age - spark.delay) / spark.life;
    batch.Add(spark.position, spark.size, right, up, spark.colour.r, spark.colour.g, spark.colour.b, a);
  }
  glPushMatrix();
  glTranslatef(origin->x, origin->y, origin->z);
  batch.Draw(texture);
  glPopMatrix();
}
