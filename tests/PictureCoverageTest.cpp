// Where mostly transparent pictures are drawn: the coverage of hand-made alpha
// patterns, and the show's own help picture and splash screen giving exactly the
// pixels of the whole quad when drawn only over their coverage.
#include "Classes/PictureCoverage.h"
#include "HeadlessGL.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Platform::Image Transparent(int w, int h) {
  Platform::Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  return image;
}

void Light(Platform::Image* image, int x, int y) {
  image->pixels[(static_cast<size_t>(y) * image->width + x) * 4 + 3] = 1;
}

int Covering(const PictureCoverage& coverage, int x, int y) {
  int n = 0;
  for (const TexelRect& r : coverage.rects) n += x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
  return n;
}

TEST(PictureCoverageTest, CoversEveryTexelLinearSamplingCanReachFromALitOneOnceAndWraps) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<std::pair<int, int>> lit;
  };
  const Case cases[] = {
      {"nothing lit", 64, 64, {}},
      {"one texel inside", 64, 64, {{30, 20}}},
      {"on a block's edge", 64, 64, {{16, 15}}},
      {"bottom-left corner: wraps to the far edges", 64, 32, {{0, 0}}},
      {"top-right corner", 64, 32, {{63, 31}}},
      {"two apart in one row", 128, 64, {{5, 40}, {100, 40}}},
      {"a diagonal", 64, 64, {{0, 0}, {20, 20}, {40, 40}, {63, 63}}},
      {"not a multiple of the block", 50, 30, {{49, 29}, {10, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Platform::Image image = Transparent(c.w, c.h);
    for (auto [x, y] : c.lit) Light(&image, x, y);
    const PictureCoverage coverage = CoverageOf(image);
    ASSERT_TRUE(coverage.known);
    EXPECT_EQ(coverage.width, c.w);
    EXPECT_EQ(coverage.height, c.h);
    if (c.lit.empty()) {
      EXPECT_TRUE(coverage.rects.empty());
    }
    for (const TexelRect& r : coverage.rects) {
      EXPECT_TRUE(r.x0 >= 0 && r.x0 < r.x1 && r.x1 <= c.w && r.y0 >= 0 && r.y0 < r.y1 && r.y1 <= c.h);
    }
    // No texel twice (the quad adds its light once), and two texels around every lit one.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) EXPECT_LE(Covering(coverage, x, y), 1) << x << "," << y;
    for (auto [x, y] : c.lit)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int tx = (x + dx + c.w) % c.w, ty = (y + dy + c.h) % c.h;
          EXPECT_EQ(Covering(coverage, tx, ty), 1) << tx << "," << ty;
        }
  }
}

TEST(PictureCoverageTest, AnOpaquePictureIsOneRectangleAndNoPictureIsUnknown) {
  Platform::Image image = Transparent(48, 40);
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  const PictureCoverage coverage = CoverageOf(image);
  ASSERT_EQ(coverage.rects.size(), 1u);
  EXPECT_EQ(coverage.rects[0].x1 - coverage.rects[0].x0, 48);
  EXPECT_EQ(coverage.rects[0].y1 - coverage.rects[0].y0, 40);
  EXPECT_FALSE(CoverageOf(Platform::Image()).known);
}

// Each rectangle is one more draw: far-apart light is drawn around, close light over
// the little gap between, and the whole of the help picture takes only a few draws.
TEST(PictureCoverageTest, CutsAtWideGapsOnlyAndKeepsTheDrawsFew) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> lit;
    size_t rects;
  };
  const Case cases[] = {
      {"two far apart on a diagonal", {{50, 50}, {450, 450}}, 2},
      {"two far apart in one row", {{50, 50}, {450, 50}}, 2},
      {"two close in one row", {{50, 50}, {60, 50}}, 1},
      {"a row of close ones", {{50, 50}, {58, 50}, {66, 50}, {74, 50}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Platform::Image image = Transparent(512, 512);
    for (auto [x, y] : c.lit) Light(&image, x, y);
    const PictureCoverage coverage = CoverageOf(image);
    EXPECT_EQ(coverage.rects.size(), c.rects);
    long area = 0;
    for (const TexelRect& r : coverage.rects) area += static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0);
    EXPECT_LT(area, 40 * 40) << "no rectangle spans a wide gap";
  }
  Platform::Image help;
  std::string error;
  ASSERT_TRUE(Platform::DecodePNGFile(std::string(VESPERA_RESOURCES_DIR) + "/help.png", &help, &error)) << error;
  EXPECT_LE(CoverageOf(help).rects.size(), 32u);
}

TEST(PictureCoverageTest, BoundariesSplitPixelsByTheirCentres) {
  struct Case {
    int texels;
    double pixels;
  };
  // 1024 texels over 1024, 512 and 341.33 pixels, and 512 over 819.2.
  const Case cases[] = {{1024, 1024}, {1024, 512}, {1024, 1024.0 / 3}, {512, 819.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels);
    int previous = PixelAtTexelBoundary(0, c.texels, c.pixels);
    EXPECT_EQ(previous, 0);
    for (int b = 1; b <= c.texels; ++b) {
      const int first = PixelAtTexelBoundary(b, c.texels, c.pixels);
      EXPECT_GE(first, previous);
      // Pixel `first` has its centre at or past the boundary, the one before it not.
      const double centreTexel = (first + 0.5) / c.pixels * c.texels;
      EXPECT_GE(centreTexel, b - 1e-9);
      EXPECT_LT((first - 0.5) / c.pixels * c.texels, b);
      previous = first;
    }
  }
}

// The show's pictures over a busy white backdrop, at sizes with whole and broken scales.
TEST(PictureCoverageTest, HelpAndSplashDrawnOverTheirCoverageGiveTheWholeQuadsPixels) {
  REQUIRE_GL();
  struct Case {
    int w, h;
  };
  const Case sizes[] = {{320, 480}, {640, 960}, {160, 240}, {300, 450}, {502, 753}};
  for (const Case& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    ViewHarness harness(VESPERA_RESOURCES_DIR, size.w, size.h);
    ASSERT_TRUE(harness.ok());
    EAGLView* view = harness.view;
    ASSERT_TRUE(view->helpCoverage.known);
    view->uiFadeSpeed = 0;  // the same overlay frame after frame
    // The help picture at full and at faded alpha, then the splash screen.
    for (int picture = 0; picture < 3; ++picture) {
      SCOPED_TRACE(picture);
      if (picture == 1) view->uiAlpha = 0.37f;
      if (picture == 2) {
        view->splashScreen = true;
        view->splashScreenAlpha = 0.85f;
        view->splashScreenFadeSpeed = 0;
      }
      view->drawView();
      const std::vector<uint8_t> covered = harness.Pixels();
      // The information screen's picture is loaded by the first frame that shows it.
      ASSERT_EQ(view->splashCoverage.known, picture == 2);
      const PictureCoverage help = view->helpCoverage, splash = view->splashCoverage;
      view->helpCoverage.known = view->splashCoverage.known = false;
      view->drawView();
      const std::vector<uint8_t> whole = harness.Pixels();
      view->helpCoverage = help;
      view->splashCoverage = splash;
      ASSERT_EQ(covered.size(), whole.size());
      size_t differing = 0;
      for (size_t i = 0; i < covered.size(); ++i) differing += covered[i] != whole[i];
      EXPECT_EQ(differing, 0u);
    }
  }
}

}  // namespace
