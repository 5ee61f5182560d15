// The phone box in surfaces of every shape: centred in a window; on a phone, inside
// the part no notch or system bar covers, and at the bottom of a tall screen.
#include "Platform/GLSurface.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using Platform::Layer;
using Platform::PixelRect;

TEST(Layer, ThePhoneBoxInEveryShapeAndSafeArea) {
  const struct {
    const char* name;
    int width, height;
    PixelRect safe;
    Layer::TallBox tall;
    PixelRect box;
  } kCases[] = {
      {"2:3 is its own box", 320, 480, {0, 0, 320, 480}, Layer::TallBox::Bottom, {0, 0, 320, 480}},
      {"wide: centred across", 800, 600, {0, 0, 800, 600}, Layer::TallBox::Bottom, {200, 0, 400, 600}},
      {"tall, centred", 1170, 2532, {0, 0, 1170, 2532}, Layer::TallBox::Centred, {0, 388, 1170, 1755}},
      {"tall, at the bottom", 1170, 2532, {0, 0, 1170, 2532}, Layer::TallBox::Bottom, {0, 777, 1170, 1755}},
      // A notch of 47 points and a home bar of 34 at ratio 3: the box sits on the bar's edge.
      {"tall with insets, at the bottom", 1170, 2532, {0, 141, 1170, 2289}, Layer::TallBox::Bottom,
       {0, 675, 1170, 1755}},
      // Turned: the notch at the side; the box keeps out of it and off the home bar.
      {"wide with insets", 2532, 1170, {141, 0, 2250, 1107}, Layer::TallBox::Bottom, {897, 0, 738, 1107}},
      {"a safe area reaching past the surface is none", 320, 960, {0, -10, 320, 980}, Layer::TallBox::Bottom,
       {0, 480, 320, 480}},
      {"an empty safe area is none", 320, 960, {0, 0, 0, 0}, Layer::TallBox::Centred, {0, 240, 320, 480}},
      {"one pixel", 1, 1, {0, 0, 1, 1}, Layer::TallBox::Bottom, {0, -2, 2, 3}},
  };
  for (const auto& c : kCases) {
    Layer layer;
    layer.FitInto(c.width, c.height, c.safe, c.tall);
    EXPECT_EQ(layer.pixelWidth(), c.width) << c.name;
    EXPECT_EQ(layer.pixelHeight(), c.height) << c.name;
    const PixelRect& box = layer.phoneBox();
    EXPECT_EQ(box, c.box) << c.name << ": " << box.x << "," << box.y << " " << box.width << "x" << box.height;
  }
}

// A window's fit is the centred one of the whole surface.
TEST(Layer, AWindowsBoxIsCentredInTheWholeSurface) {
  const std::pair<int, int> kSizes[] = {{320, 480}, {800, 600}, {320, 960}, {1280, 320}, {1, 1}};
  for (const auto& [width, height] : kSizes) {
    Layer window, centred;
    window.FitInto(width, height);
    centred.FitInto(width, height, {0, 0, width, height}, Layer::TallBox::Centred);
    EXPECT_EQ(window.phoneBox(), centred.phoneBox()) << width << "x" << height;
  }
}

}  // namespace
