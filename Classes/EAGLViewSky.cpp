// The lit sky: each burst lights the backdrop in its colour for about a second,
// more when it is near and its sparks are big; the stars fade a little under it.
#include "Classes/EAGLView.h"

#include "Classes/Firework.h"

#include <algorithm>

namespace {

constexpr float kLightRise = 4.0f / 60;  // seconds from the burst to full light
constexpr float kLightFade = 1.0f;       // seconds from full light to none
constexpr float kLightNear = 80;         // world units at which a burst gives its full light
constexpr float kLightStrength = 0.45f;  // a typical burst's light added to the tint
constexpr float kLightLimit = 0.5f;      // most light the bursts add together, per channel
constexpr float kTintLimit = 0.75f;      // the backdrop's glow never reaches white
constexpr float kStarDimming = 0.45f;    // share of the stars' light a full sky takes away
constexpr int kColourSamples = 32;       // sparks whose colours make the burst's colour

// The time since the burst to light: up within a few frames, gone after a second.
float Envelope(float age) {
  if (age < 0) return 0;
  if (age < kLightRise) return age / kLightRise;
  const float left = 1 - (age - kLightRise) / kLightFade;
  return left > 0 ? left * left : 0;
}

// A burst's colour at full strength and how big its sparks are (1: an explosion's).
Color4f BurstColour(const ParticleSystem& effect, float* size) {
  Color4f sum(0, 0, 0, 0);
  float sizes = 0;
  for (int i = 0; i < kColourSamples; ++i) {
    const Particle& p = effect.particles[i];
    sum.r += p.color.r;
    sum.g += p.color.g;
    sum.b += p.color.b;
    sizes += p.size;
  }
  *size = std::clamp(sizes / kColourSamples, 0.25f, 1.5f);
  const float top = std::max({sum.r, sum.g, sum.b});
  if (!(top > 0)) return Color4f(1, 1, 1, 1);
  return Color4f(sum.r / top, sum.g / top, sum.b / top, 1);
}

}  // namespace

void EAGLView::updateSkyLight() {
  skyLight = Color4f(0, 0, 0, 0);
  if (!litSky) return;
  const Vector3f camera = cameraPosition();
  for (const Firework* firework : myFireworks) {
    if (firework == nullptr || firework->effect == nullptr) continue;
    const float envelope = Envelope(firework->time - firework->burstTime);
    if (envelope <= 0) continue;
    const Vector3f& at = *firework->effect->origin;
    const Vector3f d(at.x - camera.x, at.y - camera.y, at.z - camera.z);
    const float nearness = std::min(2.0f, kLightNear * kLightNear / std::max(1.0f, d.x * d.x + d.y * d.y + d.z * d.z));
    float size = 1;
    const Color4f colour = BurstColour(*firework->effect, &size);
    const float light = kLightStrength * envelope * nearness * size;
    skyLight.r += colour.r * light;
    skyLight.g += colour.g * light;
    skyLight.b += colour.b * light;
  }
  // Many bursts add up to a limit that keeps their mixed hue.
  const float top = std::max({skyLight.r, skyLight.g, skyLight.b});
  if (top > kLightLimit) {
    skyLight.r *= kLightLimit / top;
    skyLight.g *= kLightLimit / top;
    skyLight.b *= kLightLimit / top;
  }
  skyLight.a = top > kLightLimit ? 1 : top / kLightLimit;
}

Color4f EAGLView::groundTint() const {
  Color4f tint(1, 1, 1, 1);
  switch (timeOfDay) {
    case 7: tint = Color4f(0.3f, 0.15f, 0.1f, 1); break;
    case 9: tint = Color4f(0.2f, 0.2f, 0.4f, 1); break;
    case 12: tint = Color4f(0.05f, 0.05f, 0.08f, 1); break;
    default: return tint;  // no time of day: the picture as it is
  }
  if (skyLight.a <= 0) return tint;
  tint.r = std::min(kTintLimit, tint.r + skyLight.r);
  tint.g = std::min(kTintLimit, tint.g + skyLight.g);
  tint.b = std::min(kTintLimit, tint.b + skyLight.b);
  return tint;
}

Color4f EAGLView::smokeLight() const {
  Color4f light(0.05f, 0.05f, 0.07f, 1);  // midnight: little but the town's glow
  if (timeOfDay == 7) light = Color4f(0.22f, 0.13f, 0.09f, 1);
  if (timeOfDay == 9) light = Color4f(0.12f, 0.12f, 0.2f, 1);
  light.r += 2 * skyLight.r;
  light.g += 2 * skyLight.g;
  light.b += 2 * skyLight.b;
  return light;
}

float EAGLView::starBrightness() const { return 1 - kStarDimming * skyLight.a; }
