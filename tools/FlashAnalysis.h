// The flash analyser's counting: general and red flashes a second in a sequence of pictures, by
// the three-flashes rule of the web's accessibility guidelines (WCAG 2.3.1). How the rule is
// read and measured is told beside the code in FlashAnalysis.cpp and in the README.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FlashCounts {
  int general = 0;
  int red = 0;
};

struct FlashReport {
  int width = 0, height = 0;
  int lattice = 1;      // one analysed pixel for each lattice x lattice square of the picture
  double fps = 60;
  long frames = 0;      // pictures analysed
  long firstFrame = 0;  // the number of the first picture (a record's file numbers start at 0)
  // Per second of the sequence: the most flashes in any one-second span starting in it.
  std::vector<FlashCounts> seconds;
  // The span with the most flashes (the earliest of equals): its counts, its first and last
  // pictures' numbers and the second it starts in.
  FlashCounts worst;
  long worstFirstFrame = 0, worstLastFrame = 0;
  int worstSecond = 0;
  double meanGeneral = 0, meanRed = 0;  // flashes a second over the whole sequence
  bool pass = true;                     // no span of one second has more than three of either
};

class FlashAnalyser {
 public:
  FlashAnalyser(int width, int height, double fps);

  // The next picture: 8-bit sRGB, top row first, `pixelBytes` bytes a pixel with red, green
  // and blue first, rows `stride` bytes apart.
  void addFrame(const uint8_t* pixels, size_t stride, int pixelBytes);

  FlashReport report(long firstFrame = 0) const;

  // The spacing of the analysed pixels for a picture of this size (1: every pixel).
  static int LatticeStep(int width, int height);

 private:
  // One quantity's swings at one analysed pixel.
  struct Swing {
    float low = 0, high = 0;               // extremes since its last change (or since the start)
    bool lowRed = false, highRed = false;  // whether those states were a saturated red
    int8_t direction = 0;                  // its last change: +1 up, -1 down, 0 none yet
    int32_t frame = -1;                    // the picture that completed it
  };
  // One kind of flash (general or red) over the whole picture.
  struct Kind {
    std::vector<Swing> swings;
    long lastUp = -1, lastDown = -1;  // the pictures of its last counted area changes
    int direction = 0;                // the last transition's direction
    long up = 0, down = 0;            // this picture's pending pixels, all over it
  };

  int step(Swing& s, float value, bool saturatedRed, bool red);
  uint8_t pend(Kind& kind, const Swing& s) const;
  long densest(uint8_t bit);
  bool transition(Kind& kind, uint8_t upBit, uint8_t downBit);

  int width_, height_, lattice_, columns_, rows_;
  int fieldColumns_, fieldRows_;  // a 10 degree field of view, in analysed pixels
  double area_;                   // the analysed pixels that make a change count
  double fps_;
  long fresh_;  // pictures a pixel's change stays pending
  long frame_ = 0;
  Kind general_, red_;
  std::vector<uint8_t> pending_;  // per analysed pixel: which changes it adds this picture
  std::vector<int32_t> sums_;     // a summed-area table of one of them
  std::vector<uint8_t> transitions_;  // per picture: 1 a general transition, 2 a red one
};

// The report as lines for people ("second N: G general, R red", the worst second, the mean and
// the verdict), and as one JSON object.
std::string FlashText(const FlashReport& report);
std::string FlashJson(const FlashReport& report);
