#include "Classes/ParticleSystem.h"

#include "MathUtils.h"
#include "Platform/GLES.h"

#include <algorithm>

namespace {

// Room for as many vertices as a full list has indices: the browser's GL emulation
// copies that many vertices from each array (see Platform/web/GLES.cpp).
constexpr int VERTEX_ROOM = PARTICLE_COUNT * INDICES_PER_PARTICLE;
constexpr int INDEX_COUNT = PARTICLE_COUNT * INDICES_PER_PARTICLE;

// Texture corners of the four quad vertices: bottom-left, bottom-right, top-left,
// top-right.
constexpr int16_t QUAD_TEX_COORDS[VERTICES_PER_PARTICLE * 2] = {0, 0, 1, 0, 0, 1, 1, 1};
// A quad's two triangles, (bottom-left, bottom-right, top-left) and (top-right,
// bottom-right, top-left): the order blending adds them in.
constexpr uint16_t QUAD_TRIANGLES[INDICES_PER_PARTICLE] = {0, 1, 2, 3, 1, 2};

// A fixed count, so that the compiler clamps several floats at once.
template <int N>
void ClampColors(const float* __restrict in, float* __restrict out) {
  for (int k = 0; k < N; ++k) out[k] = std::min(std::max(in[k], 0.0f), 1.0f);
}

}  // namespace

ParticleSystem::ParticleSystem(bool quadArrays) {
  origin = new Vector3f();
  startColor = new Color4f();
  endColor = new Color4f();
  positionMin = new Vector3f();
  positionMax = new Vector3f();
  velocityMin = new Vector3f();
  velocityMax = new Vector3f();
  rotationAxis = new Vector3f();

  paletteA[0].Set(Red);
  paletteA[1].Set(White);
  paletteA[2].Set(Blue);
  paletteB[0].Set(Orange);
  paletteB[1].Set(Violet);
  paletteC[0].Set(Yellow);
  paletteC[1].Set(Blue);
  paletteD[0].Set(Red);
  paletteD[1].Set(Green);

  // Zeroed: a quad that no Draw has written yet is degenerate and draws nothing,
  // instead of whatever the heap held before.
  vertices = quadArrays ? new float[VERTEX_ROOM * 3]() : nullptr;
  texCoords = quadArrays ? new int16_t[VERTEX_ROOM * 2]() : nullptr;
  colors = quadArrays ? new float[VERTEX_ROOM * 4]() : nullptr;
  drawnColors = quadArrays ? new float[VERTEX_ROOM * 4]() : nullptr;
  drawnIndices = quadArrays ? new uint16_t[INDEX_COUNT]() : nullptr;
  elapsed = 0;

  // Reset and the creator set these; defined values until they do.
  rotationAngle = 0;
  texture = 0;
  timeOfDay = 0;
  lastStep = -1;
  colorFade = false;
  peakCount = 0;
}

ParticleSystem::~ParticleSystem() {
  delete origin;
  delete startColor;
  delete endColor;
  delete positionMin;
  delete positionMax;
  delete velocityMin;
  delete velocityMax;
  delete rotationAxis;
  // The arrays may be null for a system built without them; delete[] then does nothing.
  delete[] vertices;
  delete[] texCoords;
  delete[] colors;
  delete[] drawnColors;
  delete[] drawnIndices;
}

void ParticleSystem::Reset(Vector3f) {}

void ParticleSystem::Draw(float, int) {}

void ParticleSystem::ChooseColor(float t, Color4f& out, int index, bool useEnd) {
  if (index < 0 || index >= PARTICLE_COUNT) return;
  float* entry = colors + index * VERTICES_PER_PARTICLE * 4;

  // For t uniform in [0, 1], palette A is picked 5% of the time, B 5%, C 2.5%, D 12.5%, and the
  // jittered base colour the remaining 75%. For example, t = 0.11 gives yellow or blue.
  const Color4f* pick = nullptr;
  if (t < 0.05) {
    pick = &paletteA[RandomInt(0, 2)];
  } else if (t < 0.1) {
    pick = &paletteB[RandomInt(0, 1)];
  } else if (t < 0.125) {
    pick = &paletteC[RandomInt(0, 1)];
  } else if (t < 0.25) {
    pick = &paletteD[RandomInt(0, 1)];
  }
  if (pick != nullptr) {
    // Only r, g and b are written; the alpha of `out` stays as it was.
    out.r = pick->r;
    out.g = pick->g;
    out.b = pick->b;
    for (int v = 0; v < VERTICES_PER_PARTICLE; ++v, entry += 4) {
      entry[0] = pick->r;
      entry[1] = pick->g;
      entry[2] = pick->b;
      entry[3] = 1;
    }
    return;
  }
  // Written as a negation so that a NaN, which fails every comparison above, also leaves the
  // colours alone.
  if (!(t <= 1)) return;

  // One jitter serves both `out` and the vertices. The sums may leave [0, 1], as 0.9 + 0.2 = 1.1
  // does; they are stored unclamped and bounded only when copied for drawing.
  const float dr = Random(-0.2f, 0.2f);
  const float dg = Random(-0.2f, 0.2f);
  const float db = Random(-0.2f, 0.2f);
  const Color4f* base = useEnd ? endColor : startColor;
  out.r = base->r + dr;
  out.g = base->g + dg;
  out.b = base->b + db;
  // The vertices always start from startColor; only `out` follows useEnd.
  for (int v = 0; v < VERTICES_PER_PARTICLE; ++v, entry += 4) {
    entry[0] = startColor->r + dr;
    entry[1] = startColor->g + dg;
    entry[2] = startColor->b + db;
    entry[3] = 1;
  }
}

void ParticleSystem::BindQuadArrays() {
  // GL keeps these pointers and reads the arrays at the draw call, so quads may still be written
  // after binding, but the arrays must stay allocated until the draw.
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glTexCoordPointer(2, GL_SHORT, 0, texCoords);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, drawnColors);
  glEnableClientState(GL_COLOR_ARRAY);
  glBindTexture(GL_TEXTURE_2D, texture);
}

int ParticleSystem::ClampDrawnColors(int cornerCount) {
  const int count = std::clamp(cornerCount, 0, INDEX_COUNT);
  // Every fragment takes its alpha from the texel times the vertex alpha, and the
  // blend adds colour times alpha: a quad whose vertices all have alpha 0 adds
  // nothing, yet would cost its whole area in fill. Dead sparks keep such quads.
  // The rest keep their order, and a last partial quad keeps its whole triangles.
  int listed = 0;
  for (int first = 0; first < count; first += INDICES_PER_PARTICLE) {
    const int corners = std::min(INDICES_PER_PARTICLE, count - first) / 3 * 3;
    if (corners == 0) break;
    // One triangle uses the first three vertices, two use all four.
    const int base = first / INDICES_PER_PARTICLE * VERTICES_PER_PARTICLE;
    const bool whole = corners == INDICES_PER_PARTICLE;
    const float* in = colors + base * 4;
    // An alpha clamps to above 0 unless it is at or below 0 (NaN stays NaN).
    bool seen = false;
    for (int v = 0; v < (whole ? VERTICES_PER_PARTICLE : 3); ++v) seen = seen || !(in[v * 4 + 3] <= 0);
    if (!seen) continue;
    if (whole)
      ClampColors<VERTICES_PER_PARTICLE * 4>(in, drawnColors + base * 4);
    else
      ClampColors<3 * 4>(in, drawnColors + base * 4);
    for (int k = 0; k < corners; ++k) drawnIndices[listed++] = static_cast<uint16_t>(base + QUAD_TRIANGLES[k]);
  }
  return listed;
}

void ParticleSystem::DrawListedTriangles(int indexCount) {
  if (indexCount > 0) glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, drawnIndices);
}

void ParticleSystem::DrawQuadTriangles(int cornerCount) { DrawListedTriangles(ClampDrawnColors(cornerCount)); }

void ParticleSystem::BeginQuads(Vector3f* up, Vector3f* right) {
  BindQuadArrays();
  Vector3f::GetUpRightVectors(up, right);
}

void ParticleSystem::SetQuadTexCoords(int index) {
  int16_t* entry = texCoords + index * VERTICES_PER_PARTICLE * 2;
  for (int k = 0; k < VERTICES_PER_PARTICLE * 2; ++k) entry[k] = QUAD_TEX_COORDS[k];
}

void ParticleSystem::SetQuad(int index, const Vector3f& p, float h, const Vector3f& right,
                             const Vector3f& up) {
  // a = (r + u)h and b = (r - u)h; the corners are p - a, p + b, p - b, p + a.
  const float ax = (right.x + up.x) * h, ay = (right.y + up.y) * h, az = (right.z + up.z) * h;
  const float bx = (right.x - up.x) * h, by = (right.y - up.y) * h, bz = (right.z - up.z) * h;
  float* v = vertices + index * VERTICES_PER_PARTICLE * 3;
  v[0] = p.x - ax;  v[1] = p.y - ay;  v[2] = p.z - az;
  v[3] = p.x + bx;  v[4] = p.y + by;  v[5] = p.z + bz;
  v[6] = p.x - bx;  v[7] = p.y - by;  v[8] = p.z - bz;
  v[9] = p.x + ax;  v[10] = p.y + ay; v[11] = p.z + az;
}

void ParticleSystem::SetQuadColor(int index, float r, float g, float b) {
  float* entry = colors + index * VERTICES_PER_PARTICLE * 4;
  for (int v = 0; v < VERTICES_PER_PARTICLE; ++v, entry += 4) {
    entry[0] = r;
    entry[1] = g;
    entry[2] = b;
  }
}

// Kept apart from the colour so that a fade can rewrite r, g, b without disturbing the alpha.
void ParticleSystem::SetQuadAlpha(int index, float a) {
  float* entry = colors + index * VERTICES_PER_PARTICLE * 4;
  for (int v = 0; v < VERTICES_PER_PARTICLE; ++v, entry += 4) entry[3] = a;
}

void ParticleSystem::RecordCount(int count) {
  if (peakCount < count) peakCount = count;
}

void ParticleSystem::StepSpark(Particle& p, float step, float drag, float lifeStep, bool lifeNoise,
                               float pullPerSize) {
  // The move uses the velocity from before this step's drag and pull.
  p.position.x += p.velocity.x * step;
  p.position.y += p.velocity.y * step;
  p.position.z += p.velocity.z * step;
  p.velocity.Scale(drag);
  p.life += lifeStep;
  if (lifeNoise) p.life += Random(-0.02f, 0.02f);
  p.velocity.y -= pullPerSize * p.size + step * Random(-0.001f, 0.001f);
}

void ParticleSystem::BeginBurst(const Vector3f& position) {
  *origin = position;
  for (Color4f* c : {startColor, endColor}) {
    // Separate variables fix the order of the random draws; as arguments of Set, their evaluation
    // order would be up to the compiler.
    const float r = Random(0, 1), g = Random(0, 1), b = Random(0, 1);
    c->Set(r, g, b, 1);
  }
  positionMin->Set(0, 0, 0);
  positionMax->Set(0, 0, 0);
  velocityMin->Set(-1, -1, -1);
  velocityMax->Set(1, 1, 1);
}

Vector3f ParticleSystem::RandomDirection() {
  Vector3f v;
  v.x = Random(velocityMin->x, velocityMax->x);
  v.y = Random(velocityMin->y, velocityMax->y);
  v.z = Random(velocityMin->z, velocityMax->z);
  // Points from a cube are scaled to unit length, so with BeginBurst's box directions toward the
  // cube's corners come up somewhat more often.
  v.Normalize();
  return v;
}

void ParticleSystem::ChooseColors(int index, float u1, float u2) {
  ChooseColor(u1, particles[index].color, index, false);
  ChooseColor(u2, particles[index].endColor, index, true);
}

void ParticleSystem::StartSpark(int index, float u1, float u2) {
  particles[index].position.Set(0, 0, 0);
  particles[index].velocity = RandomDirection();
  ChooseColors(index, u1, u2);
}

void ParticleSystem::StartLife(int index, float minSize, float maxSize) {
  // Life doubles as alpha, so above 1 a spark shows at full strength. At 0.03 per 60th of a
  // second, noise aside, a life of 3.6 starts to fade after about 1.4 s and ends after 2 s.
  particles[index].life = Random(0.6f, 3.6f);
  particles[index].size = Random(minSize, maxSize);
  SetQuadTexCoords(index);
}

int ParticleSystem::CountBelow(int full, int divisor) const {
  // i < full * (60 - m) / (60 * divisor) for i = 0, 1, ...: the ceiling of the share.
  const int64_t share = static_cast<int64_t>(full) * (60 - static_cast<int64_t>(peakCount));
  // Adding den - 1 rounds up: full 100, peakCount 7 and divisor 2 give 5300 / 120 = 44.17, so 45
  // indices, 0 to 44, lie below it. The 64-bit products cannot overflow.
  const int64_t den = 60 * static_cast<int64_t>(divisor);
  return share > 0 ? static_cast<int>((share + den - 1) / den) : 0;
}

int ParticleSystem::WholePart(int full) const {
  const int64_t share = static_cast<int64_t>(full) * (60 - static_cast<int64_t>(peakCount));
  // Rounds down: full 100 with peakCount 7 gives 5300 / 60, so 88.
  return share > 0 ? static_cast<int>(share / 60) : 0;
}

void ParticleSystem::FadeColor(int slot, const Particle& p, float t) {
  Color4f c;
  c.Lerp(p.color, p.endColor, t);
  SetQuadColor(slot, c.r, c.g, c.b);
}

void ParticleSystem::DrawTiltedSparks(float dt, int active, int cornerCount) {
  elapsed += dt;
  const float step = 60 * dt;
  BindQuadArrays();

  // The camera's axes in the plane's own frame, so the squares face the camera
  // once the same rotation is applied for drawing.
  Vector3f up, right;
  glPushMatrix();
  glRotatef(rotationAngle, rotationAxis->x, rotationAxis->y, rotationAxis->z);
  Vector3f::GetUpRightVectors(&up, &right);
  glPopMatrix();

  const float drag = 1 - 0.03f * step;
  const float lifeStep = -0.03f * step;
  for (int i = 0; i < active; ++i) {
    Particle& p = particles[i];
    const float twinkle = Random(-0.1f, 0.1f);
    if (p.life + twinkle <= 0) continue;  // frozen: last frame's quad is drawn again
    if (step != 0) StepSpark(p, step, drag, lifeStep, true, 0.0009f);
    const float h = Random(0.8f, 1.5f);
    if (colorFade) FadeColor(i, p, elapsed / 1.8f);
    SetQuadAlpha(i, twinkle + p.life);
    SetQuad(i, p.position, h, right, up);
  }

  glPushMatrix();
  glTranslatef(origin->x, origin->y, origin->z);
  glRotatef(rotationAngle, rotationAxis->x, rotationAxis->y, rotationAxis->z);
  DrawQuadTriangles(cornerCount);
  glPopMatrix();
  lastStep = step;
}

void ParticleSystem::StartFlatSpark(int index, float squash, float speed, float u1, float u2) {
  Particle& p = particles[index];
  p.position.Set(0, 0, 0);
  // Normalising before the squash makes it flatten the burst: (0.6, 0.8) with squash 0.5 becomes
  // (0.6, 0.4), and the speed then scales both parts. The caller must have set the velocity to a
  // direction first.
  p.velocity.Normalize();
  p.velocity.y *= squash;
  ChooseColors(index, u1, u2);
  p.velocity.Scale(speed + Random(-0.025f, 0.025f));
  StartLife(index, 0.06f, 0.3f);
}

void ParticleSystem::RandomTilt(float minAngle, float maxAngle) {
  rotationAngle = Random(minAngle, maxAngle);
  // Drawn one by one after the angle, so a seed gives the same tilt.
  const float x = UnitRandom(), y = UnitRandom(), z = UnitRandom();
  rotationAxis->Set(x, y, z);
}
