/*
 * Checks how a colour starts out, takes a named or explicit value and blends, with one helper
 * comparing the four channels. Setting a flag builds on what the colour already holds, so the
 * table of names starts each case from a fresh one.
 */
#include "Classes/Color4f.h"

#include <gtest/gtest.h>

namespace {

void ExpectColor(const Color4f& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

TEST(Color4f, DefaultIsOpaqueBlack) {
  ExpectColor(Color4f(), 0, 0, 0, 1);
}

TEST(Color4f, NamedColoursOnAFreshColour) {
  struct Case { ColorFlag flag; float r, g, b; };
  const Case cases[] = {
      {Red, 1, 0, 0},     {Blue, 0, 0, 1},    {Green, 0, 1, 0},      {White, 1, 1, 1},
      {Black, 0, 0, 0},   {Grey, 0.5f, 0.5f, 0.5f}, {Magenta, 1, 0, 1}, {Cyan, 0, 1, 1},
      {Yellow, 1, 1, 0},  {Orange, 1, 0.5f, 0}, {Violet, 0.5f, 0, 1},
  };
  for (const Case& c : cases) {
    Color4f color;
    color.Set(c.flag);
    SCOPED_TRACE(c.flag);
    ExpectColor(color, c.r, c.g, c.b, 1);
  }
}

TEST(Color4f, NamedColoursKeepTheChannelsTheyDoNotName) {
  Color4f c(0, 1, 0, 0.2f);
  // Red on green leaves green at 1 and so gives yellow, while alpha rises from 0.2 to 1.
  c.Set(Red);
  ExpectColor(c, 1, 1, 0, 1);
  c.Set(0.2f, 0.3f, 0.4f, 0.5f);
  c.Set(Cyan);
  ExpectColor(c, 0.2f, 1, 1, 1);
}

TEST(Color4f, UnknownFlagOnlyMakesItOpaque) {
  for (int flag : {0, 12, -1}) {
    Color4f c(0.2f, 0.3f, 0.4f, 0.5f);
    c.Set(static_cast<ColorFlag>(flag));
    ExpectColor(c, 0.2f, 0.3f, 0.4f, 1);
  }
}

TEST(Color4f, LerpClampsItsFactor) {
  const Color4f from(0.1f, 0.2f, 0.3f, 0.4f), to(0.9f, 0.8f, 0.7f, 0.6f);
  Color4f c;
  // Unclamped, a factor of -1 would take red to 0.1 - 0.8 = -0.7 instead of stopping at the first
  // colour.
  c.Lerp(from, to, -1);
  ExpectColor(c, 0.1f, 0.2f, 0.3f, 0.4f);
  c.Lerp(from, to, 2);
  ExpectColor(c, 0.9f, 0.8f, 0.7f, 0.6f);
  c.Lerp(Color4f(0, 0, 0, 1), Color4f(1, 1, 1, 1), 0.5f);
  ExpectColor(c, 0.5f, 0.5f, 0.5f, 1);
}

}  // namespace
