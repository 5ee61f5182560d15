// --quality: the 3D scene in fewer pixels, scaled up under a full-size overlay; at 1
// the very picture the show drew without it. The CPU scale-up that a foreign
// window's present uses, against the filter it stands for.
#include "Platform/desktop/ScaleUp.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The busy show with the help picture gone (S twice), as the benchmarks run it.
std::string BusyScript() {
  const std::string path = UniqueOutputPath("quality-busy.script");
  WriteFile(path, "1 key s\n3 key s\n" + ReadFile(VESPERA_SOURCE_DIR "/bench/busy-show.script"));
  return path;
}

std::string Shot(const std::string& args, const std::string& name) {
  const std::string shot = UniqueOutputPath(name);
  std::remove(shot.c_str());
  const ProgramRun run = Vespera("--headless --seed 7 " + args + " --screenshot " + shot);
  EXPECT_EQ(run.status, 0) << args << "\n" << run.err;
  return shot;
}

// Pixels of the box (all three channels) at least this bright: the overlay's white
// pictures and letters, which the dark scene under them cannot reach.
std::vector<bool> WhitePixels(const Platform::Image& image) {
  std::vector<bool> white(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = At(image, x, y);
      white[static_cast<size_t>(y) * image.width + x] = p[0] >= 240 && p[1] >= 240 && p[2] >= 240;
    }
  return white;
}

}  // namespace

TEST(QualityProgramTest, QualityOneDrawsTheVeryPictureOfARunWithoutIt) {
  const std::string busy = BusyScript();
  const char* cases[] = {
      "--scale 2 --frames 30",  // the help picture over the town
      "--size 640x960 --frames 150 --script ",
      "--size 960x540 --frames 150 --lit-sky --script ",  // the box inside a wide surface, the sky lit
  };
  for (std::string args : cases) {
    if (args.back() == ' ') args += busy;
    SCOPED_TRACE(args);
    const std::string plain = Shot(args, "quality-plain.png"), one = Shot(args + " --quality 1", "quality-one.png");
    EXPECT_EQ(ReadFile(plain), ReadFile(one));
  }
}

TEST(QualityProgramTest, ALowerQualityKeepsTheFullSizeAndTheOverlaySharpAndSoftensTheScene) {
  // Frame 30: the help picture and the button bar over the town.
  const Platform::Image full = Screenshot(Shot("--scale 2 --frames 30", "quality-full.png"));
  ASSERT_EQ(full.width, 640);
  const std::vector<bool> fullWhite = WhitePixels(full);
  long whiteCount = 0;
  for (bool w : fullWhite) whiteCount += w;
  ASSERT_GT(whiteCount, 5000) << "the overlay's white letters and icons";
  for (const char* quality : {"0.5", "0.25"}) {
    SCOPED_TRACE(quality);
    const Platform::Image scaled =
        Screenshot(Shot(std::string("--scale 2 --frames 30 --quality ") + quality, "quality-scaled.png"));
    ASSERT_EQ(scaled.width, full.width);
    ASSERT_EQ(scaled.height, full.height);
    // The overlay's white pixels are the same ones, edge for edge: drawn at full size.
    const std::vector<bool> white = WhitePixels(scaled);
    long differ = 0;
    for (size_t i = 0; i < white.size(); ++i) differ += white[i] != fullWhite[i];
    EXPECT_LT(differ, whiteCount / 100);
    // The scene under it is not the full one: the town's lit windows, single pixels
    // wide at full size, spread and dim.
    long changed = 0;
    for (int y = 0; y < full.height; ++y)
      for (int x = 0; x < full.width; ++x) {
        const uint8_t *a = At(full, x, y), *b = At(scaled, x, y);
        changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 6;
      }
    EXPECT_GT(changed, 2000);
  }
}

namespace {

uint8_t Channel(uint32_t pixel, int c) { return static_cast<uint8_t>(pixel >> (8 * c)); }

// GL's linear filter of a texture drawn over the whole picture, in doubles: the
// picture's pixel (x, y from the top).
double Filtered(const std::vector<uint32_t>& source, int sw, int sh, int w, int h, int x, int y, int c) {
  const double sx = std::clamp((x + 0.5) * sw / w - 0.5, 0.0, sw - 1.0);
  const double sy = std::clamp((h - 1 - y + 0.5) * sh / h - 0.5, 0.0, sh - 1.0);
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
  const double fx = sx - x0, fy = sy - y0;
  auto at = [&](int px, int py) { return static_cast<double>(Channel(source[static_cast<size_t>(py) * sw + px], c)); };
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

}  // namespace

TEST(ScaleUpTest, EveryPixelIsTheLinearFilterWithinTwoLevelsAndAPartIsTheWholesPart) {
  struct Case {
    int sw, sh, w, h;
  };
  const Case cases[] = {{4, 3, 4, 3}, {5, 4, 10, 8}, {7, 5, 19, 11}, {96, 54, 192, 108}, {1, 1, 3, 2}, {3, 1, 8, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    std::vector<uint32_t> source(static_cast<size_t>(c.sw) * c.sh);
    unsigned seed = 12345;
    for (uint32_t& p : source) p = seed = seed * 1103515245u + 12345u;
    Platform::ScaleUp scale;
    scale.SetSizes(c.sw, c.sh, c.w, c.h);
    std::vector<uint32_t> whole(static_cast<size_t>(c.w) * c.h, 0);
    scale.Rect(source.data(), 0, 0, c.w, c.h, reinterpret_cast<uint8_t*>(whole.data()), c.w * 4L);
    int worst = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          const double want = Filtered(source, c.sw, c.sh, c.w, c.h, x, y, ch);
          const int got = Channel(whole[static_cast<size_t>(y) * c.w + x], ch);
          worst = std::max(worst, static_cast<int>(std::ceil(std::abs(got - want) - 1e-9)));
        }
    EXPECT_LE(worst, 2);  // weights in 256ths, two mixes each rounded
    if (c.sw == c.w && c.sh == c.h) {  // the same size copies, turned the picture's way up
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          ASSERT_EQ(whole[static_cast<size_t>(y) * c.w + x], source[static_cast<size_t>(c.h - 1 - y) * c.w + x]);
    }
    // A part written alone into a picture of its own is the whole's part.
    std::vector<uint32_t> part(static_cast<size_t>(c.w) * c.h, 0);
    const int x = c.w / 3, y = c.h / 4, pw = c.w - x - c.w / 5, ph = c.h - y;
    scale.Rect(source.data(), x, y, pw, ph, reinterpret_cast<uint8_t*>(part.data()), c.w * 4L);
    for (int py = 0; py < c.h; ++py)
      for (int px = 0; px < c.w; ++px) {
        const bool inside = px >= x && px < x + pw && py >= y && py < y + ph;
        const size_t i = static_cast<size_t>(py) * c.w + px;
        ASSERT_EQ(part[i], inside ? whole[i] : 0u) << px << "," << py;
      }
  }
}

TEST(ScaleUpTest, ASourceRectanglesReachCoversEveryPixelItMixesIn) {
  Platform::ScaleUp scale;
  const int sw = 30, sh = 20, w = 77, h = 51;
  scale.SetSizes(sw, sh, w, h);
  std::vector<uint32_t> source(static_cast<size_t>(sw) * sh, 0), before(static_cast<size_t>(w) * h),
      after(before.size());
  scale.Rect(source.data(), 0, 0, w, h, reinterpret_cast<uint8_t*>(before.data()), w * 4L);
  // Source pixels 11..16 across, rows 4..8 from the bottom, change.
  const int rect[4] = {11, 4, 6, 5};
  for (int y = rect[1]; y < rect[1] + rect[3]; ++y)
    for (int x = rect[0]; x < rect[0] + rect[2]; ++x) source[static_cast<size_t>(y) * sw + x] = 0xFFFFFFFFu;
  scale.Rect(source.data(), 0, 0, w, h, reinterpret_cast<uint8_t*>(after.data()), w * 4L);
  int reached[4];
  ASSERT_TRUE(scale.Reach(rect, reached));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (before[i] == after[i]) continue;
      EXPECT_TRUE(x >= reached[0] && x < reached[0] + reached[2] && y >= reached[1] && y < reached[1] + reached[3])
          << x << "," << y;
    }
}
