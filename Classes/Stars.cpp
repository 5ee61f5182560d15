#include "Classes/Stars.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

#include <cmath>

namespace {

constexpr float DOME_RADIUS = 400;
// A star's colour sits in the first of its four colour entries.
constexpr GLsizei COLOR_STRIDE = VERTICES_PER_PARTICLE * 4 * sizeof(float);

}  // namespace

void Stars::Reset(Vector3f) {
  origin->Set(0, 0, 0);
  startColor->Set(1, 1, 1, 1);
  positionMin->Set(-500, 0, -500);
  positionMax->Set(500, 500, 500);
  for (int i = 0; i < STAR_COUNT; ++i) {
    Particle& p = particles[i];
    const float x = Random(positionMin->x, positionMax->x);
    const float y = Random(positionMin->y, positionMax->y);
    const float z = Random(positionMin->z, positionMax->z);
    p.position.Set(origin->x + x, origin->y + y, origin->z + z);
    p.position.Normalize();
    p.position.Scale(DOME_RADIUS);
    p.life = p.position.y / 500;
    ChooseColor(1.0f, p.color, i, false);
  }
}

void Stars::Draw(float dt, int) {
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glColorPointer(4, GL_FLOAT, COLOR_STRIDE, colors);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);

  // The frame time, not a running clock: a steady frame rate keeps the sky nearly still.
  const float q = dt / 50;
  float b = 0;
  for (int i = 0; i < STAR_COUNT; ++i) {
    const Particle& p = particles[i];
    // b carries over from star to star, so the flicker runs along the chain.
    b = static_cast<float>(p.life + 0.1 + b * std::sin(static_cast<double>(p.position.x + p.position.y + q)));
    switch (timeOfDay) {
      case 7: b = static_cast<float>(b * 0.5); break;
      case 9: b = static_cast<float>(b * 0.6); break;
      case 12: b = static_cast<float>(b * 0.7); break;
      default: break;
    }
    colors[i * VERTICES_PER_PARTICLE * 4 + 3] = b * brightness;
    vertices[i * 3] = p.position.x;
    vertices[i * 3 + 1] = p.position.y;
    vertices[i * 3 + 2] = p.position.z;
  }

  glPushMatrix();
  glDrawArrays(GL_POINTS, 0, STAR_COUNT);
  glPopMatrix();
}
