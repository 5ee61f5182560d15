#include "Classes/Smoke.h"

#include "MathUtils.h"

#include <algorithm>

namespace {

// Old clouds give way first: a sky full of shells keeps this many at most. Each
// is large, and on a software renderer smoke's cost is the pixels it covers.
constexpr size_t kMostPuffs = 12;

}  // namespace

void Smoke::AddBurst(const Vector3f& centre, float reach) {
  const int count = 2;
  for (int i = 0; i < count; ++i) {
    Puff puff;
    puff.position = Vector3f(centre.x + Random(-0.4f, 0.4f) * reach, centre.y + Random(-0.4f, 0.3f) * reach,
                             centre.z + Random(-0.4f, 0.4f) * reach);
    // Slow turbulence of its own; the wind does the travelling.
    puff.velocity = Vector3f(Random(-0.5f, 0.5f), Random(-0.3f, 0.2f), Random(-0.5f, 0.5f));
    puff.life = Random(10, 20);
    puff.size = 0.35f * reach * Random(0.8f, 1.2f);
    puff.growth = puff.size * Random(0.08f, 0.12f);  // about doubles in ten seconds
    puff.density = Random(0.08f, 0.14f);
    puffs.push_back(puff);
  }
  if (puffs.size() > kMostPuffs) puffs.erase(puffs.begin(), puffs.begin() + (puffs.size() - kMostPuffs));
}

void Smoke::Step(float dt) {
  if (!(dt > 0)) return;
  for (Puff& puff : puffs) {
    puff.position.x += (wind.x + puff.velocity.x) * dt;
    puff.position.y += (wind.y + puff.velocity.y) * dt;
    puff.position.z += (wind.z + puff.velocity.z) * dt;
    puff.size += puff.growth * dt;
    puff.age += dt;
  }
  puffs.erase(std::remove_if(puffs.begin(), puffs.end(), [](const Puff& p) { return p.age >= p.life; }), puffs.end());
}

float Smoke::Density(const Puff& puff) {
  // In over a second, then thinner as it spreads, gone at the end of its life.
  const float in = std::min(1.0f, puff.age);
  const float left = 1 - puff.age / puff.life;
  return puff.density * in * std::max(0.0f, left);
}

void Smoke::Draw(const Color4f& light, uint32_t texture) {
  batch.Clear();
  if (puffs.empty()) return;
  Vector3f up, right;
  Vector3f::GetUpRightVectors(&up, &right);
  for (const Puff& puff : puffs) batch.Add(puff.position, puff.size, right, up, light.r, light.g, light.b, Density(puff));
  batch.Draw(texture);
}
