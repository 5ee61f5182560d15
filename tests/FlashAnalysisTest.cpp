// The flash analyser's counting on synthetic pictures made in memory, whose flashes are known.
#include "tools/FlashAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};

// A picture being painted: 8-bit RGB, top row first.
struct Canvas {
  int width, height;
  std::vector<uint8_t> rgb;
  Canvas(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3) {}
  void fill(int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
  }
  void fill(Rgb c) { fill(0, 0, width, height, c); }
};

// Paints picture `frame` of a sequence at 60 pictures a second.
using Painter = std::function<void(long frame, Canvas&)>;

FlashReport Analyse(int width, int height, long frames, const Painter& paint, long firstFrame = 0) {
  FlashAnalyser analyser(width, height, 60);
  Canvas canvas(width, height);
  for (long f = 0; f < frames; ++f) {
    paint(f, canvas);
    analyser.addFrame(canvas.rgb.data(), size_t(width) * 3, 3);
  }
  return analyser.report(firstFrame);
}

// `on` for the first half of each cycle of `hertz`, `off` for the second, over a region.
Painter Square(double hertz, Rgb on, Rgb off, int x = 0, int y = 0, int w = -1, int h = -1) {
  return [=](long frame, Canvas& c) {
    const bool lit = std::fmod(frame / 60.0 * hertz, 1.0) < 0.5;
    c.fill(kBlack);
    c.fill(x, y, w < 0 ? c.width : w, h < 0 ? c.height : h, lit ? on : off);
  };
}

// A grey whose relative luminance is `linear`.
Rgb Grey(double linear) {
  const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  const uint8_t v = uint8_t(std::lround(c * 255));
  return {v, v, v};
}

struct Case {
  const char* name;
  int width, height;
  long frames;
  Painter paint;
  int general, red;  // the most flashes in any second
};

// 64 x 96 pictures: the area that counts is 2.78 % of 6,144 pixels, about 171.
const Case kCases[] = {
    {"black_white_at_2_hertz", 64, 96, 240, Square(2, kWhite, kBlack), 2, 0},
    {"black_white_at_3_hertz", 64, 96, 240, Square(3, kWhite, kBlack), 3, 0},
    {"black_white_at_4_hertz", 64, 96, 240, Square(4, kWhite, kBlack), 4, 0},
    {"a_12_pixel_square_at_10_hertz_is_too_small", 64, 96, 180, Square(10, kWhite, kBlack, 20, 30, 12, 12), 0, 0},
    {"a_16_pixel_square_at_10_hertz_is_not", 64, 96, 180, Square(10, kWhite, kBlack, 20, 30, 16, 16), 10, 0},
    {"saturated_red_and_black_at_2_hertz", 64, 96, 240, Square(2, {255, 0, 0}, kBlack), 2, 2},
    // A fifth of full red: under a tenth of luminance, but (R - G - B) x 320 changes by 64.
    {"dark_saturated_red_is_red_only", 64, 96, 180, Square(5, {124, 0, 0}, kBlack), 0, 5},
    // R / (R + G + B) is 0.7: bright, but no saturated red.
    {"pink_is_general_only", 64, 96, 180, Square(5, {255, 128, 128}, kBlack), 5, 0},
    {"bright_flicker_above_0_8_is_no_flash", 64, 96, 180, Square(10, kWhite, Grey(0.85)), 0, 0},
    {"a_flicker_of_0_05_is_no_flash", 64, 96, 180, Square(10, Grey(0.35), Grey(0.3)), 0, 0},
    {"a_three_second_fade_up_is_one_change", 64, 96, 240,
     [](long frame, Canvas& c) { c.fill(Grey(std::min(1.0, frame / 180.0))); }, 0, 0},
    // Up in three quarters of a second, down in as long: a change every 45 pictures.
    {"slow_fades_up_and_down_are_one_flash_in_a_second", 64, 96, 300,
     [](long frame, Canvas& c) {
       const double t = std::fmod(frame / 45.0, 2.0);
       c.fill(Grey(t < 1 ? t : 2 - t));
     },
     1, 0},
    // Each half of the picture flashes at 5 Hz, one rising as the other falls.
    {"a_checkerboard_inverting_10_times_a_second", 64, 96, 180,
     [](long frame, Canvas& c) {
       const bool odd = std::fmod(frame / 60.0 * 5, 1.0) < 0.5;
       for (int y = 0; y < 96; y += 16)
         for (int x = 0; x < 64; x += 16) c.fill(x, y, 16, 16, ((x + y) / 16 % 2 == 0) == odd ? kWhite : kBlack);
     },
     5, 0},
    // Four flashes in frames 40 to 71: fewer within either second's own frames, four in one second.
    {"four_flashes_across_a_seconds_boundary", 64, 96, 180,
     [](long frame, Canvas& c) { c.fill(frame >= 40 && frame < 72 && (frame - 40) / 4 % 2 == 0 ? kWhite : kBlack); }, 4,
     0},
    // 1024 x 768 is analysed on a lattice; 21,824 pixels count there.
    {"a_160_pixel_square_on_1024_x_768_counts", 1024, 768, 120, Square(5, kWhite, kBlack, 400, 300, 160, 160), 5, 0},
    {"a_130_pixel_square_on_1024_x_768_does_not", 1024, 768, 120, Square(5, kWhite, kBlack, 400, 300, 130, 130), 0,
     0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FlashCasesTest : public testing::TestWithParam<Case> {};

TEST_P(FlashCasesTest, CountsTheKnownFlashes) {
  const Case& c = GetParam();
  const FlashReport report = Analyse(c.width, c.height, c.frames, c.paint);
  EXPECT_EQ(report.worst.general, c.general);
  EXPECT_EQ(report.worst.red, c.red);
  EXPECT_EQ(report.pass, c.general <= 3 && c.red <= 3);
  for (const FlashCounts& second : report.seconds) {
    EXPECT_LE(second.general, c.general);
    EXPECT_LE(second.red, c.red);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, FlashCasesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Ten flashes only in frames 120 to 180 of four seconds: the span that holds all of them is
// frames 121 to 180, given in the sequence's own numbers.
TEST(FlashAnalysisTest, TheWorstSecondIsTheEarliestSpanHoldingTheMostAndIsNamedByItsPictures) {
  const FlashReport report = Analyse(
      64, 96, 240, [](long frame, Canvas& c) { c.fill(frame >= 120 && frame < 180 && (frame - 120) / 3 % 2 ? kWhite : kBlack); },
      1000);
  ASSERT_EQ(report.seconds.size(), 4u);
  EXPECT_EQ(report.seconds[0].general, 0);
  EXPECT_EQ(report.seconds[1].general, 9);
  EXPECT_EQ(report.seconds[2].general, 10);
  EXPECT_EQ(report.seconds[3].general, 0);
  EXPECT_EQ(report.worst.general, 10);
  EXPECT_EQ(report.worstSecond, 2);
  EXPECT_EQ(report.worstFirstFrame, 1121);
  EXPECT_EQ(report.worstLastFrame, 1180);
  EXPECT_DOUBLE_EQ(report.meanGeneral, 10 / 4.0);
  EXPECT_EQ(report.meanRed, 0);
  EXPECT_FALSE(report.pass);
  EXPECT_EQ(report.frames, 240);
  EXPECT_EQ(report.firstFrame, 1000);
}

// Pictures of four bytes a pixel (a record's RGBA) and rows with padding count as three-byte ones.
TEST(FlashAnalysisTest, ReadsRowsOfAnyStrideAndPixelSize) {
  const int width = 64, height = 96, stride = width * 4 + 12;
  FlashAnalyser analyser(width, height, 60);
  std::vector<uint8_t> rgba(size_t(stride) * height);
  for (long f = 0; f < 120; ++f) {
    const uint8_t v = std::fmod(f / 60.0 * 4, 1.0) < 0.5 ? 255 : 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &rgba[size_t(y) * stride + size_t(x) * 4];
        p[0] = p[1] = p[2] = v;
        p[3] = 255;
      }
    // The padding is noise that would flash were it read.
    for (int y = 0; y < height; ++y)
      for (int k = width * 4; k < stride; ++k) rgba[size_t(y) * stride + size_t(k)] = uint8_t(f * 97 + k);
    analyser.addFrame(rgba.data(), stride, 4);
  }
  const FlashReport report = analyser.report();
  EXPECT_EQ(report.worst.general, 4);
  EXPECT_FALSE(report.pass);
}

TEST(FlashAnalysisTest, LargePicturesAreAnalysedOnACoarserLattice) {
  EXPECT_EQ(FlashAnalyser::LatticeStep(320, 480), 1);
  EXPECT_EQ(FlashAnalyser::LatticeStep(640, 960), 2);
  EXPECT_EQ(FlashAnalyser::LatticeStep(1920, 1080), 4);
  EXPECT_EQ(FlashAnalyser::LatticeStep(1, 1000000), 1);
}

// The text and the JSON say the same report.
TEST(FlashAnalysisTest, TextAndJsonCarryTheCountsTheWorstSecondAndTheVerdict) {
  const FlashReport failing = Analyse(64, 96, 120, Square(4, kWhite, kBlack), 0);
  const std::string text = FlashText(failing);
  EXPECT_NE(text.find("second 0: 4 general, 0 red\nsecond 1: 4 general, 0 red\n"), std::string::npos) << text;
  EXPECT_NE(text.find("worst second: frames 1 to 60 (from second 0): 4 general, 0 red\n"), std::string::npos) << text;
  EXPECT_NE(text.find("verdict: FAIL (more than three general flashes in one second)\n"), std::string::npos) << text;
  const std::string json = FlashJson(failing);
  EXPECT_NE(json.find("\"seconds\":[{\"general\":4,\"red\":0},{\"general\":4,\"red\":0}]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"worst\":{\"second\":0,\"general\":4,\"red\":0,\"first_frame\":1,\"last_frame\":60}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"pass\":false}"), std::string::npos) << json;
  EXPECT_EQ(json.find('\n'), json.size() - 1);

  const FlashReport passing = Analyse(64, 96, 60, Square(2, {255, 0, 0}, kBlack), 0);
  EXPECT_NE(FlashText(passing).find("verdict: pass"), std::string::npos);
  EXPECT_NE(FlashJson(passing).find("\"pass\":true}"), std::string::npos);
}

}  // namespace
