/*
 * Pins the random helpers and Min by reseeding: a test seeds rand(), notes a raw draw, seeds again
 * and expects the helper to give the value derived from that same draw. Ranges and odds are
 * instead checked over many draws from a fixed seed, so a run repeats on a given C library. All
 * tests share rand()'s global state, so each one that draws seeds it first.
 */
#include "MathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

namespace {

// Each helper must consume exactly one rand() value, or seeded bursts stop repeating.
TEST(MathUtils, EachRandomHelperDrawsOnce) {
  const std::function<void()> helpers[] = {
      [] { UnitRandom(); },
      [] { Random(-1, 1); },
      [] { RandomInt(0, 2); },
      [] { PercentChance(60); },
  };
  for (const auto& helper : helpers) {
    srand(7);
    rand();
    // The second value after the seed: a helper that drew nothing would leave the first one next,
    // and one that drew twice the third.
    const int expected = rand();
    srand(7);
    helper();
    EXPECT_EQ(rand(), expected);
  }
}

TEST(MathUtils, UnitRandomIsRandScaledBy2ToMinus31) {
  srand(11);
  const int r = rand();
  srand(11);
  // Exact equality holds because only the cast rounds; scaling by a power of two does not.
  EXPECT_EQ(UnitRandom(), static_cast<float>(r) * 0x1p-31f);
}

TEST(MathUtils, RandomFollowsTheSameDraw) {
  srand(3);
  const float u = UnitRandom();
  srand(3);
  EXPECT_EQ(Random(2.7f, 3.0f), 2.7f + u * (3.0f - 2.7f));
  srand(3);
  EXPECT_EQ(Random(3.0f, 2.7f), 3.0f + u * (2.7f - 3.0f));  // min > max runs downwards
}

TEST(MathUtils, RandomStaysWithinItsEnds) {
  srand(5);
  float lowest = 3, highest = 2.7f, sum = 0;
  for (int i = 0; i < 20000; ++i) {
    const float v = Random(2.7f, 3.0f);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    sum += Random(-0.2f, 0.2f);
  }
  EXPECT_GE(lowest, 2.7f);
  EXPECT_LE(highest, 3.0f);
  EXPECT_NEAR(sum / 20000, 0.0f, 0.005f);  // symmetric around 0
}

TEST(MathUtils, RandomIntCoversExactlyItsRange) {
  struct Case { int min, max; };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, 2}, Case{-3, 3}}) {
    srand(9);
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) seen.insert(RandomInt(c.min, c.max));
    // The right number of distinct integers, with both ends matching, leaves no room for a gap or
    // a stray value.
    EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min + 1) << c.min << ".." << c.max;
    EXPECT_EQ(*seen.begin(), c.min);
    EXPECT_EQ(*seen.rbegin(), c.max);
  }
}

TEST(MathUtils, RandomIntTopValueIsSlightlyRarer) {
  srand(13);
  int counts[3] = {};
  // Makes the expected counts whole: 100000, 100000 and 99000.
  const int n = 299000;
  for (int i = 0; i < n; ++i) ++counts[RandomInt(0, 2)];
  // 0 and 1 with 1/2.99 each, 2 with 0.99/2.99.
  EXPECT_NEAR(counts[0], n / 2.99, 1200);
  EXPECT_NEAR(counts[1], n / 2.99, 1200);
  EXPECT_NEAR(counts[2], n * 0.99 / 2.99, 1200);
}

TEST(MathUtils, PercentChance) {
  srand(17);
  int hits = 0;
  for (int i = 0; i < 10000; ++i) {
    EXPECT_FALSE(PercentChance(0));
    EXPECT_TRUE(PercentChance(100.5f));
    hits += PercentChance(60);
  }
  // One standard deviation is about 49 hits, so 250 allows roughly five.
  EXPECT_NEAR(hits, 6000, 250);
}

TEST(MathUtils, MinPrefersSecondOnTies) {
  EXPECT_EQ(Min(2, 5), 2);
  EXPECT_EQ(Min(5, 2), 2);
  EXPECT_EQ(Min(2, 2), 2);
  EXPECT_EQ(Min(-0.0f, 0.0f), 0.0f);
  // The two zeros compare equal, so only the sign bit shows which argument came back.
  EXPECT_FALSE(std::signbit(Min(-0.0f, 0.0f)));  // equal: b is returned
}

}  // namespace
