// The frame-time controller against a model renderer: a frame costs a fixed part and
// a fill part that goes with the pixels (the square of the scale); a display-paced
// frame lasts whole intervals, an unpaced one its cost.
#include "Platform/ScaleController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInterval = 1.0 / 60.0;

struct Renderer {
  double fixed = 0.004;  // seconds a frame whatever its size
  double fill = 0.010;   // seconds at scale 1
  bool paced = true;
  double scaleUp = 0;  // seconds a frame below scale 1 pays for scaling its picture up
  // The first frames after a change of scale redraw what the new size needs.
  int settleFrames = 0;
  double settleCost = 0;

  double Cost(double scale) const { return fixed + fill * scale * scale + (scale < 1 ? scaleUp : 0); }
  double FrameSeconds(double scale) const {
    const double cost = Cost(scale);
    return paced ? std::max(1.0, std::ceil(cost / kInterval - 1e-9)) * kInterval : cost;
  }
};

// What a run of frames did: the scale after each frame and the late frames.
struct Played {
  std::vector<double> scales;
  int late = 0, changes = 0;
  double SettledAt() const { return scales.back(); }
};

Played Play(Platform::ScaleController& controller, const Renderer& renderer, double seconds) {
  Played run;
  int sinceChange = renderer.settleFrames;
  for (double t = 0; t < seconds;) {
    const double frame =
        renderer.FrameSeconds(controller.scale()) + (sinceChange++ < renderer.settleFrames ? renderer.settleCost : 0);
    if (frame > 1.5 * kInterval) ++run.late;
    if (controller.AddFrame(frame, kInterval)) {
      ++run.changes;
      sinceChange = 0;
    }
    run.scales.push_back(controller.scale());
    t += frame;
  }
  return run;
}

// The largest step whose frames keep the interval.
double LargestFitting(const Platform::ScaleController& controller, const Renderer& renderer) {
  for (double s : controller.steps())
    if (renderer.Cost(s) <= kInterval) return s;
  return controller.steps().back();
}

TEST(ScaleController, StepsGoFromOneDownToTheFloor) {
  const struct {
    double floor;
    std::vector<double> steps;
  } kCases[] = {
      {1, {1}},
      {0.5, {1, 0.85, 0.7225, 0.614125, 0.5}},
      // Three pixels a CSS pixel at least one per two: a sixth. 0.85^11 would be within
      // half a step of it, so the floor comes instead.
      {1.0 / 6, {1, 0.85, 0.7225, 0.614125, 0.52200625, 0.4437053125, 0.377149515625, 0.32057708828125,
                 0.2724905250390625, 0.231616946283203, 0.196874404340723, 1.0 / 6}},
      {0, {1}},  // no floor given: nothing to lower
      {2, {1}},
  };
  for (const auto& c : kCases) {
    Platform::ScaleController::Settings settings;
    settings.floor = c.floor;
    const Platform::ScaleController controller(settings);
    ASSERT_EQ(controller.steps().size(), c.steps.size()) << c.floor;
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_NEAR(controller.steps()[i], c.steps[i], 1e-12) << c.floor << " " << i;
    EXPECT_EQ(controller.scale(), 1);
  }
}

// Renderers of every weight, paced and not: the controller settles at the largest
// step that keeps the interval (the floor when none does) and stays there.
TEST(ScaleController, SettlesAtTheLargestStepThatKeepsTheInterval) {
  const struct {
    const char* name;
    Renderer renderer;
  } kCases[] = {
      {"light, paced", {0.004, 0.010, true}},
      {"light, unpaced", {0.004, 0.010, false}},
      {"twice too heavy, paced", {0.004, 0.030, true}},
      {"twice too heavy, unpaced", {0.004, 0.030, false}},
      {"fifteen times too heavy (a phone at full density), paced", {0.004, 0.240, true}},
      {"too heavy even at the floor, paced", {0.020, 0.100, true}},
      {"too heavy even at the floor, unpaced", {0.020, 0.100, false}},
  };
  for (const auto& c : kCases) {
    for (double leastGain : {0.0, 0.05}) {
      if (leastGain > 0 && c.renderer.paced) continue;  // the desktop's unpaced work times only
      SCOPED_TRACE(leastGain);
      Platform::ScaleController::Settings settings;
      settings.floor = 1.0 / 6;
      settings.lateFactor = c.renderer.paced ? 1.5 : 1.0;  // a work time is late as soon as it is over
      settings.leastGain = leastGain;
      Platform::ScaleController controller(settings);
      Play(controller, c.renderer, 20);
      const double expected = LargestFitting(controller, c.renderer);
      // From here on it holds, with at most a few short tries of the step above.
      const Played settled = Play(controller, c.renderer, 120);
      int away = 0;
      for (double s : settled.scales) away += s != expected;
      EXPECT_EQ(settled.SettledAt(), expected) << c.name;
      EXPECT_LT(away, static_cast<int>(settled.scales.size()) / 50) << c.name;
      for (double s : settled.scales) EXPECT_GE(s, expected) << c.name;  // never lower than it needs
    }
  }
}

// A step down that pays, though its first frames pay for the change (new layers drawn
// whole) and bring its first window's mean above the frames' before it, stands.
TEST(ScaleController, AStepDownThatPaysOnlyAfterItsFirstFramesStands) {
  Renderer renderer{0.004, 0.020, false};  // 24 ms at 1; 0.7225 fits
  renderer.settleFrames = 3;  // the first of them is never counted
  renderer.settleCost = 0.150;  // two counted: too few for a late window, enough for a slow one
  Platform::ScaleController::Settings settings;
  settings.lateFactor = 1;
  settings.leastGain = 0.05;
  Platform::ScaleController controller(settings);
  Play(controller, renderer, 20);
  const Played run = Play(controller, renderer, 60);
  int fitting = 0;
  for (double s : run.scales) fitting += s == LargestFitting(controller, renderer);
  EXPECT_GT(fitting, static_cast<int>(run.scales.size()) * 9 / 10) << "settled at " << run.SettledAt();
}

// Where any scale below 1 costs a scale-up that outweighs the pixels saved, a step down
// is taken back and tried ever more rarely: the frames stay at full scale nearly all
// the time. Without the check they would sit at the floor, slower still.
TEST(ScaleController, AStepDownThatDoesNotPayIsTakenBack) {
  const Renderer renderer{0.012, 0.006, false, 0.008};  // 18 ms at 1, 21.5 ms or more below
  for (double leastGain : {0.05, 0.0}) {
    SCOPED_TRACE(leastGain);
    Platform::ScaleController::Settings settings;
    settings.lateFactor = 1;
    settings.leastGain = leastGain;
    Platform::ScaleController controller(settings);
    Play(controller, renderer, 20);
    const Played run = Play(controller, renderer, 300);
    int full = 0;
    for (double s : run.scales) full += s == 1;
    if (leastGain > 0) {
      EXPECT_EQ(run.SettledAt(), 1);
      EXPECT_GT(full, static_cast<int>(run.scales.size()) * 95 / 100);
    } else {
      EXPECT_LT(full, static_cast<int>(run.scales.size()) / 10);
    }
  }
}

// A heavy frame at full scale comes down in a few windows, not one step a window.
TEST(ScaleController, AFarWayDownTakesFewWindows) {
  Platform::ScaleController::Settings settings;
  settings.floor = 1.0 / 6;
  Platform::ScaleController controller(settings);
  const Renderer phone{0.003, 0.240, true};  // 4 frames a second at full density
  const Played run = Play(controller, phone, 5);
  EXPECT_EQ(run.SettledAt(), LargestFitting(controller, phone));
  EXPECT_LE(run.changes, 4);
}

// Paced frames show no room above: each try of the step above that fails waits twice
// as long as the one before, up to the longest wait.
TEST(ScaleController, FailedTriesComeEverMoreRarely) {
  Platform::ScaleController controller;  // floor 0.5, first wait 2 s, longest 64 s
  const Renderer renderer{0.004, 0.018, true};  // 0.85 does not fit, 0.7225 does
  Play(controller, renderer, 10);
  ASSERT_NEAR(controller.scale(), 0.7225, 1e-12);
  std::vector<double> triesAt;
  double t = 0;
  while (t < 400) {
    const double before = controller.scale();
    const double frame = renderer.FrameSeconds(before);
    controller.AddFrame(frame, kInterval);
    if (controller.scale() > before) triesAt.push_back(t);
    t += frame;
  }
  ASSERT_GE(triesAt.size(), 5u);
  for (size_t i = 2; i < triesAt.size(); ++i) {
    const double gap = triesAt[i] - triesAt[i - 1], previous = triesAt[i - 1] - triesAt[i - 2];
    EXPECT_GT(gap, std::min(1.5 * previous, 60.0)) << i;
    EXPECT_LT(gap, 70) << i;
  }
}

// A frame that is not a frame (nothing measured, a broken clock) is left out.
TEST(ScaleController, IgnoresFrameTimesThatAreNotTimes) {
  Platform::ScaleController controller;
  const double kNan = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 100; ++i)
    for (double seconds : {0.0, -1.0, kNan, kInf}) EXPECT_FALSE(controller.AddFrame(seconds, kInterval));
  for (int i = 0; i < 100; ++i)
    for (double interval : {0.0, -kInterval, kNan, kInf}) EXPECT_FALSE(controller.AddFrame(1.0, interval));
  EXPECT_EQ(controller.scale(), 1);
}

// A page hidden for seconds and shown again: that gap is no frame of the show's.
TEST(ScaleController, ARestartForgetsTheWindowAndTheNextFrame) {
  Platform::ScaleController controller;
  for (int i = 0; i < 20; ++i) controller.AddFrame(kInterval, kInterval);
  controller.Restart();
  EXPECT_FALSE(controller.AddFrame(3.42, kInterval));
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(controller.AddFrame(kInterval, kInterval)) << i;
  EXPECT_EQ(controller.scale(), 1);
}

// The frame that carries a change pays for the change (a new canvas, new layers):
// it does not count against the new scale.
TEST(ScaleController, TheFrameAfterAChangeDoesNotCount) {
  Platform::ScaleController controller;
  while (!controller.AddFrame(2 * kInterval, kInterval)) {
  }
  const double lowered = controller.scale();
  EXPECT_LT(lowered, 1);
  EXPECT_FALSE(controller.AddFrame(0.5, kInterval));
  for (int i = 0; i < 30; ++i) controller.AddFrame(kInterval, kInterval);
  EXPECT_EQ(controller.scale(), lowered);
}

// A few late frames in an otherwise good window neither lower the scale nor count as
// time on time for a try upwards.
TEST(ScaleController, AFewLateFramesChangeNothing) {
  Platform::ScaleController controller;
  while (!controller.AddFrame(2 * kInterval, kInterval)) {
  }
  const double lowered = controller.scale();
  for (int i = 0; i < 60 * 30; ++i) controller.AddFrame(i % 10 == 0 ? 2 * kInterval : kInterval, kInterval);
  EXPECT_EQ(controller.scale(), lowered);
}

}  // namespace
