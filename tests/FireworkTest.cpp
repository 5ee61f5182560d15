#include "Classes/Explosion.h"
#include "Classes/Firework.h"
#include "Classes/Ring.h"
#include "Classes/Smiley.h"
#include "Classes/Streamer.h"
#include "Classes/Trails.h"
#include "HeadlessGL.h"
#include "MathUtils.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

constexpr unsigned SPARK = 7, SPRITE1 = 11, SPRITE2 = 12;

std::unique_ptr<Firework> Make(unsigned seed) {
  srand(seed);
  std::unique_ptr<Firework> f(new Firework(SPARK, 4, 0, -6));
  f->spriteTexture1 = SPRITE1;
  f->spriteTexture2 = SPRITE2;
  return f;
}

TEST(Firework, ConstructionStartsARisingRocket) {
  for (unsigned seed = 0; seed < 50; ++seed) {
    std::unique_ptr<Firework> f = Make(seed);
    ASSERT_NE(f->rocket, nullptr);
    EXPECT_EQ(f->effect, nullptr);
    EXPECT_EQ(f->time, 0);
    EXPECT_FALSE(f->done);
    EXPECT_EQ(f->lastStep, -1);
    EXPECT_GE(f->burstTime, 2.7f);
    EXPECT_LE(f->burstTime, 3.0f);
    EXPECT_EQ(f->endTime, f->burstTime + 3);
    EXPECT_EQ(f->rocket->texture, SPARK);
    EXPECT_EQ(f->rocket->origin->x, 4);
    EXPECT_EQ(f->rocket->origin->y, -100);
  }
}

// The burst draws u first; a seed and a number of draws to skip give each u.
// Compared in double: 0.3f and 0.4f lie above 0.3 and 0.4, 0.35f below 0.35.
TEST(Firework, BurstChoiceAtItsThresholds) {
  struct Case {
    float u;
    unsigned seed;
    int skip;
    const std::type_info& type;
    unsigned texture;
  };
  const Case cases[] = {
      {std::nextafter(0.2f, 0.0f), 63928, 1782, typeid(Trails), SPRITE1},
      {0.2f, 30589, 1566, typeid(Ring), SPRITE2},
      {std::nextafter(0.3f, 0.0f), 43792, 1461, typeid(Ring), SPRITE2},
      {0.3f, 18615, 1735, typeid(Smiley), SPRITE2},
      {0.35f, 6796, 1577, typeid(Smiley), SPRITE2},
      {std::nextafter(0.4f, 0.0f), 29725, 1905, typeid(Streamer), SPRITE1},
      {0.4f, 36701, 1998, typeid(Explosion), SPRITE1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "u = " << c.u);
    srand(c.seed);
    for (int k = 0; k < c.skip; ++k) rand();
    ASSERT_EQ(UnitRandom(), c.u);  // the table itself

    std::unique_ptr<Firework> f = Make(1);
    const Vector3f head = *f->rocket->origin;
    srand(c.seed);
    for (int k = 0; k < c.skip; ++k) rand();
    f->Update(f->burstTime + 0.01f);
    ASSERT_NE(f->effect, nullptr);
    EXPECT_EQ(typeid(*f->effect), c.type);
    EXPECT_EQ(f->effect->texture, c.texture);
    EXPECT_EQ(f->rocket, nullptr);
    EXPECT_FALSE(f->done);
    EXPECT_EQ(f->effect->origin->x, head.x);
    EXPECT_EQ(f->effect->origin->y, head.y);
  }
}

TEST(Firework, BurstsOnceWhenTheClockPassesBurstTime) {
  std::unique_ptr<Firework> f = Make(2);
  int frames = 0;
  while (f->rocket != nullptr && frames < 1000) {
    f->Update(1.0f / 60);
    ++frames;
  }
  EXPECT_GT(f->time, f->burstTime);
  EXPECT_LE(f->time - 1.0f / 60, f->burstTime);
  EXPECT_NEAR(frames, f->burstTime * 60, 1.01);
  ASSERT_NE(f->effect, nullptr);
  EXPECT_TRUE(f->burstSoundPlayed);  // the burst frame plays its sound
  const ParticleSystem* effect = f->effect;
  for (int frame = 0; frame < 60; ++frame) f->Update(1.0f / 60);
  EXPECT_EQ(f->effect, effect);  // no second burst
  while (!f->done && frames < 1000) {
    f->Update(1.0f / 60);
    ++frames;
  }
  EXPECT_TRUE(f->done);
  EXPECT_EQ(f->effect, nullptr);
  EXPECT_GT(f->time, f->endTime);
  EXPECT_NEAR(frames + 60, f->endTime * 60, 1.01);
}

TEST(Firework, OneLongFrameRunsTheWholeLife) {
  std::unique_ptr<Firework> f = Make(3);
  f->Update(10);
  EXPECT_EQ(f->rocket, nullptr);
  EXPECT_EQ(f->effect, nullptr);
  EXPECT_TRUE(f->done);
  EXPECT_EQ(f->time, 10);
  EXPECT_EQ(f->lastStep, 10);
}

TEST(Firework, PausedClockStandsStill) {
  std::unique_ptr<Firework> f = Make(4);
  f->Update(1.0f / 60);
  for (int frame = 0; frame < 1000; ++frame) f->Update(0);
  EXPECT_EQ(f->time, 1.0f / 60);
  EXPECT_NE(f->rocket, nullptr);
  EXPECT_EQ(f->lastStep, 0);
}

// A frame time equal to the whole-number part of the previous one is not counted.
TEST(Firework, RepeatedWholeSecondIsNotCounted) {
  std::unique_ptr<Firework> f = Make(5);
  f->Update(1);
  f->Update(1);
  EXPECT_EQ(f->time, 1);
  f->Update(1.5f);
  EXPECT_EQ(f->time, 2.5f);
  EXPECT_EQ(f->lastStep, 1);
}

TEST(Firework, OutlandishFrameTimesDoNotBreakTheClock) {
  for (float dt : {1e20f, -1e20f, NAN, INFINITY}) {
    std::unique_ptr<Firework> f = Make(6);
    f->Update(dt);
    EXPECT_EQ(f->lastStep, -1) << dt;
  }
}

// The rocket is drawn until the frame of the burst; the effect from the next one.
TEST(Firework, DrawsTheRocketThenTheEffect) {
  REQUIRE_GL();
  testgl::Bind(32, 32);
  std::unique_ptr<Firework> f = Make(7);
  f->Draw(1.0f / 60, 1);
  EXPECT_EQ(f->rocket->nextParticle, 3);
  f->Update(f->burstTime);
  f->Draw(1.0f / 60, 1);
  f->Update(1.0f / 60);
  ASSERT_NE(f->effect, nullptr);
  f->Draw(1.0f / 60, 4);
  EXPECT_EQ(f->effect->elapsed, 1.0f / 60);
  if (typeid(*f->effect) != typeid(Streamer)) {
    EXPECT_EQ(f->effect->peakCount, 4);
  }
}

// Every state's firework gives back all it took: its rocket, its effect, itself.
// Small blocks linger in malloc's per-thread cache, seven a size, so rounds warm it
// until it is full and the last is measured; the sanitizer build checks the small blocks.
TEST(Firework, DestroyingInEachStateReleasesEverything) {
  struct Case {
    const char* state;
    float advance;
  };
  for (const Case c : {Case{"rising", 1}, Case{"bursting", 3.5f}, Case{"done", 7}}) {
    size_t before = 0, after = 0;
    bool rising = false, bursting = false;
    for (int round = 0; round < 10; ++round) {
      before = mallinfo2().uordblks;
      srand(8);
      Firework* f = new Firework(SPARK, 0, 0, 0);
      f->Update(c.advance);
      rising = f->rocket != nullptr;
      bursting = f->effect != nullptr;
      delete f;
      after = mallinfo2().uordblks;
    }
    SCOPED_TRACE(c.state);
    EXPECT_EQ(rising, std::string(c.state) == "rising");
    EXPECT_EQ(bursting, std::string(c.state) == "bursting");
    EXPECT_EQ(after, before);
  }
}

}  // namespace
