/*
 * Fills a colour's four float channels from explicit values, from a flag that always leaves alpha
 * at 1, or from a blend of two colours.
 */
#include "Classes/Color4f.h"

void Color4f::Set(float nr, float ng, float nb, float na) {
  r = nr;
  g = ng;
  b = nb;
  a = na;
}

void Color4f::Set(ColorFlag flag) {
  switch (flag) {
    case Red: r = 1; break;
    case Blue: b = 1; break;
    case Green: g = 1; break;
    case White: r = g = b = 1; break;
    case Black: r = g = b = 0; break;
    case Grey: r = g = b = 0.5f; break;
    case Magenta: r = b = 1; break;
    case Cyan: g = b = 1; break;
    case Yellow: r = g = 1; break;
    case Orange: r = 1; g = 0.5f; b = 0; break;
    case Violet: r = 0.5f; g = 0; b = 1; break;
  }
  a = 1;
}

void Color4f::Lerp(const Color4f& from, const Color4f& to, float t) {
  // The ends exactly: a finished fade shows `to` itself, free of rounding.
  if (!(t > 0)) {
    *this = from;
    // A NaN t fails the comparison too and ends here, so it never reaches the channels.
    return;
  }
  if (t >= 1) {
    *this = to;
    return;
  }
  // Each line reads only the channel it writes, so either argument may be this object. From 0.2 to
  // 0.6 at t 0.25 gives 0.3.
  r = from.r + t * (to.r - from.r);
  g = from.g + t * (to.g - from.g);
  b = from.b + t * (to.b - from.b);
  a = from.a + t * (to.a - from.a);
}
