// An RGBA colour with float channels, the form the GL colour arrays take.
#pragma once

// Named colours for Color4f::Set. Red, Green and Blue (and the mixes that leave
// a channel out) keep the channels they do not name.
enum ColorFlag {
  Red = 1,
  Blue = 2,
  Green = 3,
  White = 4,
  Black = 5,
  Grey = 6,
  Magenta = 7,
  Cyan = 8,
  Yellow = 9,
  Orange = 10,
  Violet = 11,
};

class Color4f {
 public:
  float r, g, b, a;

  // Opaque black.
  Color4f() : r(0), g(0), b(0), a(1) {}
  Color4f(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

  void Set(float r, float g, float b, float a);
  // Always makes the colour opaque; an unknown flag changes nothing else.
  void Set(ColorFlag flag);
  // from + t * (to - from) on all four channels, t clamped to [0, 1].
  void Lerp(const Color4f& from, const Color4f& to, float t);
};
