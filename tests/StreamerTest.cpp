/*
 * Checks the streamer particles, whose heads leave a trail by stamping quads into a ring of slots.
 * Each test starts from a seeded Reset, calls Draw with a time step, then reads the vertex and
 * colour arrays directly. A slot is segment * 10 + head, so head 9 of segment 2 is slot 29. Tests
 * that call Draw need a GL context and a bound target first.
 */
#include "Classes/Streamer.h"
#include "ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int SLOTS = STREAMER_HEADS * STREAMER_SEGMENTS;
// Exactly representable as a float, so equality tells an untouched vertex from a stamped one.
constexpr float SENTINEL = 12345;

// Points at the slot's first vertex, so index 3 is that vertex's alpha.
const float* SlotColor(const Streamer& s, int slot) { return s.colors + slot * QUAD_COLOR_FLOATS; }

class StreamerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeded before Reset, so that values it takes from rand() repeat from run to run.
    srand(91);
    s.Reset(Vector3f(3, 90, -4));
  }
  // Every frame's slots in colour order, alpha included.
  std::vector<float> SlotColors() const { return std::vector<float>(s.colors, s.colors + SLOTS * QUAD_COLOR_FLOATS); }
  Streamer s;
};

TEST_F(StreamerTest, ResetStartsTheHeadsAtTheBurst) {
  EXPECT_EQ(s.currentSegment, 0);
  EXPECT_EQ(s.elapsed, 0);
  EXPECT_EQ(s.origin->y, 90);
  for (int j = 0; j < STREAMER_HEADS; ++j) {
    // Positions are offsets from the origin: zero here although the burst is at (3, 90, -4).
    EXPECT_EQ(s.particles[j].position.Length(), 0);
    EXPECT_NEAR(s.particles[j].velocity.Length(), 1, 1e-5);
    EXPECT_GE(s.particles[j].size, 0.8f);
  }
  // Every slot starts opaque in the colour the second choice left there.
  for (int slot = 0; slot < SLOTS; ++slot) EXPECT_EQ(SlotColor(s, slot)[3], 1);
}

TEST_F(StreamerTest, TenRunningFramesStampEverySlotOnce) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  std::fill(s.vertices, s.vertices + SLOTS * QUAD_VERTEX_FLOATS, SENTINEL);
  for (int frame = 0; frame < STREAMER_SEGMENTS; ++frame) {
    EXPECT_EQ(s.currentSegment, frame);
    // Slots of later groups are untouched so far.
    for (int slot = STREAMER_HEADS * frame; slot < SLOTS; ++slot) ASSERT_EQ(s.vertices[slot * QUAD_VERTEX_FLOATS], SENTINEL);
    s.Draw(1.0f / 60, 1);
  }
  // The ring has wrapped, so the next frame would overwrite the oldest group.
  EXPECT_EQ(s.currentSegment, 0);
  for (int k = 0; k < SLOTS * QUAD_VERTEX_FLOATS; ++k) ASSERT_NE(s.vertices[k], SENTINEL) << k;
}

TEST_F(StreamerTest, PausedFrameRestampsInPlace) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  s.Draw(1.0f / 60, 0);
  s.Draw(1.0f / 60, 0);
  const std::vector<Vector3f> heads = particletest::Positions(s, STREAMER_HEADS);
  const float life = s.particles[4].life;
  std::fill(s.vertices + 30 * QUAD_VERTEX_FLOATS, s.vertices + SLOTS * QUAD_VERTEX_FLOATS, SENTINEL);
  // Two paused frames, because a segment that wrongly advanced would show only when the second one
  // stamped group 3.
  s.Draw(0, 0);
  s.Draw(0, 0);
  EXPECT_EQ(s.currentSegment, 2);
  EXPECT_EQ(particletest::Moved(s, heads), std::vector<bool>(STREAMER_HEADS, false));
  EXPECT_EQ(s.particles[4].life, life);
  EXPECT_NE(s.vertices[20 * QUAD_VERTEX_FLOATS], SENTINEL);  // group 2 stamped
  EXPECT_EQ(s.vertices[30 * QUAD_VERTEX_FLOATS], SENTINEL);  // group 3 not
}

// One alpha a frame: that of the highest-numbered live head; dead heads are
// stamped where they stopped.
TEST_F(StreamerTest, StampsShareTheLastLiveHeadsAlpha) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  s.Draw(1.0f / 60, 0);
  for (int j = 7; j < STREAMER_HEADS; ++j) s.particles[j].life = -5;
  const Vector3f stopped = s.particles[9].position;
  // Read before Draw, which moves currentSegment on after stamping.
  const int segment = s.currentSegment;
  s.Draw(1.0f / 60, 0);
  const float alpha = SlotColor(s, segment * 10)[3];
  for (int j = 0; j < STREAMER_HEADS; ++j) EXPECT_EQ(SlotColor(s, segment * 10 + j)[3], alpha) << j;
  const Particle& last = s.particles[6];
  // Life is read after the frame; the tolerance leaves room for a flicker of up to 0.2 of the
  // head's size.
  EXPECT_NEAR(alpha, last.life, 0.2f * last.size + 1e-6f);
  EXPECT_EQ(s.particles[9].position.x, stopped.x);
  // The dead head's quad is centred where it stopped.
  const float* quad = s.vertices + (segment * 10 + 9) * QUAD_VERTEX_FLOATS;
  // Floats 0 and 9 are the x of vertices 0 and 3, opposite corners, so their mean is the centre.
  EXPECT_NEAR((quad[0] + quad[9]) / 2, stopped.x, 1e-4);
  EXPECT_NEAR((quad[1] + quad[10]) / 2, stopped.y, 1e-4);
}

TEST_F(StreamerTest, SpentStreamersVanish) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  for (int j = 0; j < STREAMER_HEADS; ++j) s.particles[j].life = -5;
  s.Draw(1.0f / 60, 0);
  // Reset left these alphas at 1, so the zeros come from this frame.
  for (int j = 0; j < STREAMER_HEADS; ++j) EXPECT_EQ(SlotColor(s, j)[3], 0);
}

TEST_F(StreamerTest, FadeReachesTheHeadsEndColour) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  s.colorFade = true;
  // Set by hand to skip the frames before it; the exact comparisons below need the fade to be
  // complete.
  s.elapsed = 1.8f;
  s.Draw(1.0f / 60, 0);
  for (int j = 0; j < STREAMER_HEADS; ++j) {
    const Color4f& end = s.particles[j].endColor;
    EXPECT_EQ(SlotColor(s, j)[0], end.r);
    EXPECT_EQ(SlotColor(s, j)[1], end.g);
    EXPECT_EQ(SlotColor(s, j)[2], end.b);
  }
}

TEST_F(StreamerTest, WithoutFadeSlotsKeepTheirResetColours) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  s.colorFade = false;
  const std::vector<float> before = SlotColors();
  // Twenty-five frames go round the ten segments two and a half times, so every slot is restamped
  // at least twice.
  for (int frame = 0; frame < 25; ++frame) s.Draw(1.0f / 60, 0);
  const std::vector<float> after = SlotColors();
  for (int k = 0; k < SLOTS * QUAD_COLOR_FLOATS; ++k) {
    if (k % 4 == 3) continue;  // alpha
    ASSERT_EQ(after[k], before[k]) << k;
  }
}

}  // namespace
