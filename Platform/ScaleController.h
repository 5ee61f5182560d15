// ScaleController: how many pixels a frame may draw, chosen from how long frames
// take. The scale (a share of the full pixels per side, in steps between a floor and
// 1) goes down when frames miss their interval and up again when they have room; it
// never touches what the show does, only the size of the picture that draws it.
//
// Frame times may be of two kinds, and both work:
// - paced (a browser's display callback): an on-time frame reads the interval and a
//   late one a multiple of it, so room above is found by trying one step up after a
//   while on time; a step that fails is tried again only after twice the wait;
// - unpaced (a renderer's own work time): a frame well under the interval steps up
//   at once.
// GL-free and clock-free: the caller measures and applies.
#pragma once

#include <vector>

namespace Platform {

class ScaleController {
 public:
  struct Settings {
    double floor = 0.5;       // the lowest scale, in (0, 1]
    double step = 0.85;       // one step down multiplies the scale by this
    double window = 0.5;      // seconds of frames judged together (and at least kMinFrames)
    // A frame over this many intervals missed its interval: paced, a miss is a whole
    // interval more; a work time misses as soon as it is over (1).
    double lateFactor = 1.5;
    double lateShare = 0.2;   // a window with more late frames than this steps down
    double headroom = 0.6;    // a window whose frames average under this share of the interval steps up
    double firstWait = 2;     // seconds on time before a step up is tried
    double longestWait = 64;  // the longest wait after failed tries
    // A step down whose frames came out less than this share faster is taken back, and
    // the level it left is not left downwards again for a while (doubling, up to
    // longestWait). For a renderer where fewer pixels need work of their own (a
    // scale-up), which may cost more than it saves; 0: every step down stands.
    double leastGain = 0;
  };
  static constexpr int kMinFrames = 3;

  ScaleController();
  explicit ScaleController(const Settings& settings);

  // One frame took `seconds` where the display shows one every `interval` seconds.
  // True when the scale changed: the caller applies scale() to the next frame, and the
  // frame after the change does not count (it pays for the change itself).
  bool AddFrame(double seconds, double interval);

  // The frames so far say nothing about the next ones (the page was hidden, the
  // surface changed size): the window starts again and the next frame is not counted.
  void Restart();

  double scale() const { return steps_[level_]; }
  // The scales it may take, from 1 down to the floor.
  const std::vector<double>& steps() const { return steps_; }

 private:
  void Judge(double interval);
  void MoveTo(int level);

  Settings settings_;
  std::vector<double> steps_;
  std::vector<double> waitBelow_;  // per level: seconds on time before trying the level above
  int level_ = 0;
  int triedFrom_ = -1;  // the level a step up left, until the new level has been judged
  int downFrom_ = -1;   // the level a step down left, until the new level has been judged
  double meanBefore_ = 0;             // the frames' mean there
  bool settling_ = false;             // the first window after such a step: it pays for the change
  std::vector<double> downWait_;      // per level: how long a step down is held off after a fruitless one
  double heldDown_ = 0;               // seconds left before this level may step down
  bool skipNext_ = false;
  double onTime_ = 0;  // seconds on time at this level
  int frames_ = 0, late_ = 0;
  double seconds_ = 0;
};

}  // namespace Platform
