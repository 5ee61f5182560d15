#include "Classes/EAGLView.h"
#include "Classes/Explosion.h"
#include "Classes/ParticleSystem.h"
#include "Classes/Ring.h"
#include "Classes/Rocket.h"
#include "Classes/Smiley.h"
#include "Classes/Streamer.h"
#include "Classes/Trails.h"
#include "MathUtils.h"
#include "ParticleTestSupport.h"
#include "Platform/Bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Length of the whole colors array: four floats, red to alpha, for each vertex of each particle.
constexpr int COLOR_FLOATS = PARTICLE_COUNT * VERTICES_PER_PARTICLE * 4;

// A particle's entries are contiguous, 24 floats with six vertices, so particle 5 starts at float
// 120. The index is not checked here and must name an existing particle.
const float* ColorsOf(const ParticleSystem& s, int index) {
  return s.colors + index * VERTICES_PER_PARTICLE * 4;
}

void ExpectQuadEntries(const ParticleSystem& s, int index, float r, float g, float b, float a) {
  for (int v = 0; v < VERTICES_PER_PARTICLE; ++v) {
    const float* e = ColorsOf(s, index) + v * 4;
    EXPECT_FLOAT_EQ(e[0], r);
    EXPECT_FLOAT_EQ(e[1], g);
    EXPECT_FLOAT_EQ(e[2], b);
    EXPECT_FLOAT_EQ(e[3], a);
  }
}

// Alpha is left out because ChooseColor keeps whatever alpha the out colour came with. Exact
// comparison works as long as palette colours are copied without arithmetic.
bool SameColor(const Color4f& c, const Color4f& palette) {
  return c.r == palette.r && c.g == palette.g && c.b == palette.b;
}

TEST(ParticleSystem, ConstructionSetsPalettesAndBaseColours) {
  const ParticleSystem s;
  const struct { const Color4f& c; float r, g, b; } expected[] = {
      {s.paletteA[0], 1, 0, 0}, {s.paletteA[1], 1, 1, 1},    {s.paletteA[2], 0, 0, 1},
      {s.paletteB[0], 1, 0.5f, 0}, {s.paletteB[1], 0.5f, 0, 1}, {s.paletteC[0], 1, 1, 0},
      {s.paletteC[1], 0, 0, 1}, {s.paletteD[0], 1, 0, 0},    {s.paletteD[1], 0, 1, 0},
  };
  // The expected values 0, 0.5 and 1 are exact in binary, so plain equality is enough here.
  for (const auto& e : expected) {
    EXPECT_EQ(e.c.r, e.r);
    EXPECT_EQ(e.c.g, e.g);
    EXPECT_EQ(e.c.b, e.b);
    EXPECT_EQ(e.c.a, 1);
  }
  for (const Color4f* c : {s.startColor, s.endColor}) {
    EXPECT_EQ(c->r, 0);
    EXPECT_EQ(c->g, 0);
    EXPECT_EQ(c->b, 0);
    EXPECT_EQ(c->a, 1);
  }
  // A zero length checks all three components at once.
  for (const Vector3f* v : {s.origin, s.positionMin, s.positionMax, s.velocityMin, s.velocityMax,
                            s.rotationAxis})
    EXPECT_EQ(v->Length(), 0);
  EXPECT_EQ(s.elapsed, 0);
  // The last particle is examined because it shows that initialisation reached the end of the
  // array.
  EXPECT_EQ(s.particles[399].position.Length(), 0);
  EXPECT_EQ(s.particles[399].endColor.a, 1);
}

// Which palette each branch draws from, with the boundaries on the upper side.
TEST(ParticleSystem, ChooseColorBranchesByT) {
  ParticleSystem s;
  struct Case { float t; const Color4f* palette; int size; };
  const Case cases[] = {
      {0.0f, s.paletteA, 3},   {0.02f, s.paletteA, 3},  {0.05f, s.paletteB, 2},
      {0.099f, s.paletteB, 2}, {0.1f, s.paletteC, 2},   {0.125f, s.paletteD, 2},
      {0.2f, s.paletteD, 2},
  };
  srand(21);
  for (const Case& c : cases) {
    for (int k = 0; k < 50; ++k) {
      Color4f out(0.3f, 0.3f, 0.3f, 0.7f);
      s.ChooseColor(c.t, out, 5, false);
      bool found = false;
      for (int p = 0; p < c.size; ++p) found = found || SameColor(out, c.palette[p]);
      EXPECT_TRUE(found) << "t = " << c.t;
      EXPECT_EQ(out.a, 0.7f);  // alpha is left alone
      ExpectQuadEntries(s, 5, out.r, out.g, out.b, 1);
    }
  }
}

TEST(ParticleSystem, ChooseColorJittersTheBaseColour) {
  ParticleSystem s;
  s.startColor->Set(0.5f, 0.6f, 0.7f, 1);
  srand(22);
  for (float t : {0.25f, 0.9f, 1.0f}) {
    Color4f out;
    out.a = 0.3f;
    s.ChooseColor(t, out, 7, false);
    EXPECT_NEAR(out.r, 0.5f, 0.2f + 1e-6f);
    EXPECT_NEAR(out.g, 0.6f, 0.2f + 1e-6f);
    EXPECT_NEAR(out.b, 0.7f, 0.2f + 1e-6f);
    EXPECT_EQ(out.a, 0.3f);
    ExpectQuadEntries(s, 7, out.r, out.g, out.b, 1);
  }
}

// The offsets are drawn red, green, blue: a seed reproduces them.
TEST(ParticleSystem, ChooseColorJitterOrderIsRedGreenBlue) {
  ParticleSystem s;
  s.startColor->Set(0.5f, 0.5f, 0.5f, 1);
  srand(23);
  // Separate initialisers run left to right, which fixes the order of the three draws. As
  // arguments of one call their order would be unspecified.
  const float dr = Random(-0.2f, 0.2f), dg = Random(-0.2f, 0.2f), db = Random(-0.2f, 0.2f);
  // Seeding again replays the same sequence inside ChooseColor, so the test also fails if it draws
  // any other number before the red offset.
  srand(23);
  Color4f out;
  s.ChooseColor(1.0f, out, 0, false);
  EXPECT_EQ(out.r, 0.5f + dr);
  EXPECT_EQ(out.g, 0.5f + dg);
  EXPECT_EQ(out.b, 0.5f + db);
}

TEST(ParticleSystem, ChooseColorWithEndSplitsOutAndVertices) {
  ParticleSystem s;
  s.startColor->Set(0.1f, 0.1f, 0.1f, 1);
  s.endColor->Set(0.9f, 0.9f, 0.9f, 1);
  srand(24);
  Color4f out;
  // With the last argument true, out is based on endColor and the vertices on startColor. An
  // offset of 0.05 would give 0.95 in out and 0.15 on the vertices, still 0.8 apart.
  s.ChooseColor(0.9f, out, 3, true);
  EXPECT_NEAR(out.r, 0.9f, 0.2f + 1e-6f);
  EXPECT_NEAR(out.g, 0.9f, 0.2f + 1e-6f);
  const float* e = ColorsOf(s, 3);
  EXPECT_NEAR(e[0], 0.1f, 0.2f + 1e-6f);
  EXPECT_NEAR(e[1], 0.1f, 0.2f + 1e-6f);
  // The same offsets on both bases.
  EXPECT_NEAR(out.r - e[0], 0.8f, 1e-5f);
  EXPECT_NEAR(out.b - e[2], 0.8f, 1e-5f);
}

TEST(ParticleSystem, ChooseColorAboveOneChangesNothing) {
  ParticleSystem s;
  std::vector<float> before(s.colors, s.colors + COLOR_FLOATS);
  Color4f out(0.3f, 0.4f, 0.5f, 0.6f);
  srand(25);
  // Remembers the first number after the seed. If rand() still returns it after the call,
  // ChooseColor has consumed none.
  const int next = rand();
  srand(25);
  s.ChooseColor(1.5f, out, 2, false);
  EXPECT_EQ(out.r, 0.3f);
  EXPECT_EQ(out.g, 0.4f);
  EXPECT_EQ(out.b, 0.5f);
  EXPECT_EQ(out.a, 0.6f);
  EXPECT_EQ(std::memcmp(before.data(), s.colors, COLOR_FLOATS * sizeof(float)), 0);
  EXPECT_EQ(rand(), next);  // and draws nothing
}

TEST(ParticleSystem, ChooseColorWritesOnlyItsParticlesEntries) {
  ParticleSystem s;
  std::fill(s.colors, s.colors + COLOR_FLOATS, -7.0f);
  Color4f out;
  s.ChooseColor(0.02f, out, 399, false);
  ExpectQuadEntries(s, 399, out.r, out.g, out.b, 1);
  for (int k = 0; k < 399 * VERTICES_PER_PARTICLE * 4; ++k) ASSERT_EQ(s.colors[k], -7.0f) << k;

  // Out-of-range indices are ignored rather than written past the arrays.
  s.ChooseColor(0.02f, out, 400, false);
  s.ChooseColor(0.02f, out, -1, false);
  for (int k = 0; k < 399 * VERTICES_PER_PARTICLE * 4; ++k) ASSERT_EQ(s.colors[k], -7.0f) << k;
}

TEST(ParticleSystem, BaseResetAndDrawChangeNothing) {
  ParticleSystem s;
  s.origin->Set(1, 2, 3);
  std::vector<float> vertices(s.vertices, s.vertices + PARTICLE_COUNT * QUAD_VERTEX_FLOATS);
  std::vector<float> colors(s.colors, s.colors + COLOR_FLOATS);
  ParticleSystem* base = &s;
  base->Reset(Vector3f(9, 9, 9));
  base->Draw(1.0f / 60, 3);
  EXPECT_EQ(s.origin->x, 1);
  EXPECT_EQ(s.elapsed, 0);
  EXPECT_EQ(std::memcmp(vertices.data(), s.vertices, vertices.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(colors.data(), s.colors, colors.size() * sizeof(float)), 0);
}

// Colours above 1 (the jitter's 1.2, lives above 1 as alpha) draw as 1: every kind
// of system, drawn textured and blended as the show does, puts the same pixels on
// screen with colours of 1.2 and alpha 3 as with colours of 1 and alpha 2.
TEST(ParticleSystem, ColoursAboveOneDrawAsOne) {
  REQUIRE_GL();
  // A factory gives each pass a fresh system. Drawing is a separate function because Rocket is
  // drawn through its own one-argument Draw, which needs the cast.
  struct Case {
    const char* name;
    std::function<ParticleSystem*()> make;
    std::function<void(ParticleSystem*)> draw;
  };
  const auto drawStill = [](ParticleSystem* s) { s->Draw(0, 1); };
  const Case cases[] = {
      {"Explosion", [] { return new Explosion(); }, drawStill},
      {"Ring", [] { return new Ring(); }, drawStill},
      {"Smiley", [] { return new Smiley(); }, drawStill},
      {"Trails", [] { return new Trails(); }, drawStill},
      {"Streamer", [] { return new Streamer(); }, drawStill},
      {"Rocket", [] { return new Rocket(); }, [](ParticleSystem* s) { static_cast<Rocket*>(s)->Draw(0); }},
  };
  Platform::SetResourceDirectory(VESPERA_RESOURCES_DIR);
  // Ten columns of 4 units put 100 particles on 40 by 40 units of the view, at 8 pixels per unit;
  // particle 0 is centred at (2, 2).
  const particletest::Grid grid{10, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pictures[2];
    for (int bright = 0; bright < 2; ++bright) {
      particletest::BindFlatView(320, 480, 40, 60);
      GLuint sprite = 0;
      LoadTexture(sprite, "Sprite.png");  // a soft glow: its texels' alpha falls off
      ASSERT_NE(sprite, 0u);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glColor4f(1, 1, 1, 1);
      std::srand(5);
      std::unique_ptr<ParticleSystem> s(c.make());
      s->Reset(Vector3f());
      s->texture = sprite;
      // Must come before the loop below, since LayOut sets life to 1 and colours to white, which
      // would undo the values under test.
      particletest::LayOut(*s, 100, grid, 1.5f);
      for (int i = 0; i < PARTICLE_COUNT; ++i) {
        // Where the sprite's alpha is 0.25, unclamped lives of 2 and 3 would blend at 0.5 and
        // 0.75; clamped to 1, both blend at 0.25.
        s->particles[i].life = bright ? 3.0f : 2.0f;
        float* e = s->colors + i * VERTICES_PER_PARTICLE * 4;
        for (int k = 0; k < VERTICES_PER_PARTICLE * 4; ++k) e[k] = bright ? 1.2f : 1.0f;
      }
      std::srand(6);
      c.draw(s.get());
      pictures[bright] = testgl::ReadPixels();
      glDeleteTextures(1, &sprite);
      // What the system keeps is left as computed: only the drawn copy is clamped.
      if (bright) {
        EXPECT_GT(*std::max_element(s->colors, s->colors + COLOR_FLOATS), 1.0f);
      }
    }
    // Guards the comparison: two black pictures would be equal as well. The step of 4 reads the
    // red byte of each pixel.
    long lit = 0;
    for (size_t k = 0; k < pictures[0].size(); k += 4) lit += pictures[0][k] > 0;
    EXPECT_GT(lit, 1000) << "the sparks are on screen";
    EXPECT_TRUE(pictures[0] == pictures[1]);
  }
}

// The drawing half of a system, open to the tests: quad `q` given alpha `alpha[q]`
// on all four vertices.
struct ListingSystem : ParticleSystem {
  using ParticleSystem::BindQuadArrays;
  using ParticleSystem::ClampDrawnColors;
  using ParticleSystem::DrawListedTriangles;
  void SetAlphas(const std::vector<float>& alpha) {
    for (size_t q = 0; q < alpha.size(); ++q)
      for (int v = 0; v < VERTICES_PER_PARTICLE; ++v) colors[(q * VERTICES_PER_PARTICLE + v) * 4 + 3] = alpha[q];
  }
  std::vector<int> Listed(int cornerCount) {
    const int n = ClampDrawnColors(cornerCount);
    return std::vector<int>(drawnIndices, drawnIndices + n);
  }
};

// The two triangles of quads first to last, bottom-left, bottom-right, top-left
// and top-right, bottom-right, top-left, in order.
std::vector<int> Quads(int first, int last) {
  std::vector<int> v;
  for (int q = first; q <= last; ++q) v.insert(v.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3, 4 * q + 1, 4 * q + 2});
  return v;
}

// Quad q's first triangle alone.
std::vector<int> FirstTriangle(int q) { return {4 * q, 4 * q + 1, 4 * q + 2}; }

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Only quads with some alpha above 0 once clamped are listed, in order, and of a
// last partial quad only its whole triangles; the counts are triangle corners, six
// a quad, as GL would draw them.
TEST(ParticleSystem, ListsTheQuadsThatAddLight) {
  struct Case { const char* name; std::vector<float> alpha; int cornerCount; std::vector<int> listed; };
  const Case cases[] = {
      {"all lit", {1, 0.5f, 2}, 18, Quads(0, 2)},
      {"dead first", {0, 0.5f, 1}, 18, Quads(1, 2)},
      {"negative is dead", {1, -0.3f, 1}, 18, Join(Quads(0, 0), Quads(2, 2))},
      {"a faint one stays", {1e-6f, 0, 0}, 18, Quads(0, 0)},
      {"none lit", {0, -1, 0}, 18, {}},
      {"one triangle of the last", {1, 1, 1}, 10, Join(Quads(0, 0), FirstTriangle(1))},
      {"no whole triangle of the last", {1, 1, 1}, 8, Quads(0, 0)},
      {"count within a triangle", {1, 1}, 4, FirstTriangle(0)},
      {"nothing asked", {1}, 0, {}},
      {"below nothing", {1}, -6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingSystem s;
    s.SetAlphas(c.alpha);
    EXPECT_EQ(s.Listed(c.cornerCount), c.listed);
  }
  // Beyond the arrays: every quad, none twice.
  ListingSystem s;
  s.SetAlphas(std::vector<float>(PARTICLE_COUNT, 1));
  EXPECT_EQ(s.Listed(PARTICLE_COUNT * INDICES_PER_PARTICLE + 60), Quads(0, PARTICLE_COUNT - 1));

  // A quad lit only at its top-right vertex adds light through its second
  // triangle alone: listed whole, left out when the count ends after the first.
  ListingSystem corner;
  corner.SetAlphas({0, 0});
  corner.colors[(1 * VERTICES_PER_PARTICLE + 3) * 4 + 3] = 0.5f;
  EXPECT_EQ(corner.Listed(12), Quads(1, 1));
  EXPECT_EQ(corner.Listed(9), std::vector<int>());
}

// The first `cornerCount` triangle corners of a system's quads copied out as
// separate triangles (bottom-left, bottom-right, top-left; top-right, bottom-right,
// top-left) and bound in place of its arrays, colours clamped into [0, 1].
struct SeparateTriangles {
  std::vector<float> vertices, colors;
  std::vector<int16_t> texCoords;
  SeparateTriangles(const ParticleSystem& s, int cornerCount) {
    const int corner[INDICES_PER_PARTICLE] = {0, 1, 2, 3, 1, 2};
    for (int c = 0; c < cornerCount; ++c) {
      const int v = c / INDICES_PER_PARTICLE * VERTICES_PER_PARTICLE + corner[c % INDICES_PER_PARTICLE];
      vertices.insert(vertices.end(), s.vertices + v * 3, s.vertices + v * 3 + 3);
      for (int k = 0; k < 4; ++k) colors.push_back(std::clamp(s.colors[v * 4 + k], 0.0f, 1.0f));
      texCoords.insert(texCoords.end(), s.texCoords + v * 2, s.texCoords + v * 2 + 2);
    }
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glColorPointer(4, GL_FLOAT, 0, colors.data());
    glTexCoordPointer(2, GL_SHORT, 0, texCoords.data());
  }
};

// Leaving out the dark quads changes no pixel, and neither does sharing a quad's
// corners between its triangles: overlapping sparks, a third of them at alpha 0 or
// below, textured and blended as the show draws them, give the same picture as all
// their triangles drawn from six vertices a quad, for whole and partial counts.
TEST(ParticleSystem, DarkQuadsLeftOutChangeNoPixel) {
  REQUIRE_GL();
  Platform::SetResourceDirectory(VESPERA_RESOURCES_DIR);
  for (int cornerCount : {60 * INDICES_PER_PARTICLE, 60 * INDICES_PER_PARTICLE - 2, 37 * INDICES_PER_PARTICLE + 3}) {
    SCOPED_TRACE(cornerCount);
    std::vector<uint8_t> pictures[2];
    for (int listed = 0; listed < 2; ++listed) {
      particletest::BindFlatView(160, 160, 20, 20);
      GLuint sprite = 0;
      LoadTexture(sprite, "Sprite.png");
      ASSERT_NE(sprite, 0u);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      ListingSystem s;
      s.texture = sprite;
      std::srand(9);
      std::vector<float> alpha;
      Vector3f up(0, 1, 0), right(1, 0, 0);
      for (int q = 0; q < 60; ++q) {
        alpha.push_back(q % 3 == 0 ? -UnitRandom() : q % 3 == 1 ? 0.0f : 1.5f * UnitRandom());
        float* c = s.colors + q * VERTICES_PER_PARTICLE * 4;
        for (int v = 0; v < VERTICES_PER_PARTICLE; ++v)
          for (int k = 0; k < 3; ++k) c[v * 4 + k] = UnitRandom();
        // Quads of 2 to 6 units, centres over the middle: many overlap.
        const Vector3f p(4 + 12 * UnitRandom(), 4 + 12 * UnitRandom(), 0);
        const float h = 1 + 2 * UnitRandom();
        float* vtx = s.vertices + q * VERTICES_PER_PARTICLE * 3;
        const float corners[VERTICES_PER_PARTICLE][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int v = 0; v < VERTICES_PER_PARTICLE; ++v) {
          vtx[v * 3] = p.x + corners[v][0] * h;
          vtx[v * 3 + 1] = p.y + corners[v][1] * h;
          vtx[v * 3 + 2] = 0;
        }
        int16_t* t = s.texCoords + q * VERTICES_PER_PARTICLE * 2;
        for (int v = 0; v < VERTICES_PER_PARTICLE; ++v) {
          t[v * 2] = corners[v][0] > 0;
          t[v * 2 + 1] = corners[v][1] > 0;
        }
      }
      s.SetAlphas(alpha);
      s.BindQuadArrays();
      const int n = s.ClampDrawnColors(cornerCount);
      if (listed) {
        EXPECT_LT(n, cornerCount * 3 / 4);
        s.DrawListedTriangles(n);
      } else {
        // Every triangle, dark or not, as six vertices of its own a quad.
        SeparateTriangles all(s, cornerCount);
        glDrawArrays(GL_TRIANGLES, 0, cornerCount);
      }
      pictures[listed] = testgl::ReadPixels();
      glDeleteTextures(1, &sprite);
    }
    long lit = 0;
    for (size_t k = 0; k < pictures[0].size(); k += 4) lit += pictures[0][k] > 0;
    EXPECT_GT(lit, 4000) << "the sparks are on screen";  // of 25600 pixels; 37 quads light about 4700
    EXPECT_TRUE(pictures[0] == pictures[1]);
  }
}

}  // namespace
