#include "Platform/ScaleController.h"

#include <algorithm>
#include <cmath>

namespace Platform {

ScaleController::ScaleController() : ScaleController(Settings()) {}

ScaleController::ScaleController(const Settings& settings) : settings_(settings) {
  const double floor = settings_.floor > 0 ? std::min(settings_.floor, 1.0) : 1.0;
  const double step = std::clamp(std::isfinite(settings_.step) ? settings_.step : 0.85, 0.5, 0.99);
  // Down from 1 by whole steps; a last step that would come within half a step of
  // the floor is the floor itself.
  steps_.push_back(1);
  for (double s = step; steps_.back() > floor; s *= step) steps_.push_back(s * std::sqrt(step) <= floor ? floor : s);
  waitBelow_.assign(steps_.size(), settings_.firstWait);
  downWait_.assign(steps_.size(), settings_.firstWait);
}

bool ScaleController::AddFrame(double seconds, double interval) {
  if (!(seconds > 0) || !std::isfinite(seconds) || !(interval > 0) || !std::isfinite(interval)) return false;
  if (skipNext_) {
    skipNext_ = false;
    return false;
  }
  ++frames_;
  seconds_ += seconds;
  if (seconds > settings_.lateFactor * interval) ++late_;
  if (frames_ < kMinFrames || seconds_ < settings_.window) return false;
  const int before = level_;
  Judge(interval);
  return level_ != before;
}

void ScaleController::Restart() {
  frames_ = late_ = 0;
  seconds_ = 0;
  onTime_ = 0;
  triedFrom_ = downFrom_ = -1;
  settling_ = false;
  skipNext_ = true;
}

// One window of frames: down when too many were late, up after long enough on time
// (or at once with plenty of room).
void ScaleController::Judge(double interval) {
  const double mean = seconds_ / frames_, judged = seconds_;
  const bool late = late_ > settings_.lateShare * frames_, allOnTime = late_ == 0;
  frames_ = late_ = 0;
  seconds_ = 0;
  heldDown_ = std::max(0.0, heldDown_ - judged);
  // The frames just after a step down redraw what the new size needs (layers, whole
  // pictures): the gain is judged on the window after them.
  if (settling_) {
    settling_ = false;
    return;
  }
  const int tried = triedFrom_, down = downFrom_;
  triedFrom_ = downFrom_ = -1;
  // A step down that did not pay goes back, and the level holds for twice as long next time.
  if (down >= 0 && mean > (1 - settings_.leastGain) * meanBefore_) {
    heldDown_ = downWait_[down];
    downWait_[down] = std::min(2 * downWait_[down], settings_.longestWait);
    MoveTo(down);
    return;
  }
  if (late) {
    // A step up that failed at once goes back, and waits twice as long to try again.
    if (tried >= 0) {
      waitBelow_[tried] = std::min(2 * waitBelow_[tried], settings_.longestWait);
      MoveTo(tried);
      return;
    }
    onTime_ = 0;
    if (level_ + 1 == static_cast<int>(steps_.size()) || heldDown_ > 0) return;
    // The fill goes with the pixels, the square of the scale: aim where the frames
    // would have fitted, at least one step down.
    const double wanted = scale() * std::sqrt(interval / mean);
    int to = level_ + 1;
    while (to + 1 < static_cast<int>(steps_.size()) && steps_[to] > wanted) ++to;
    if (settings_.leastGain > 0) {
      downFrom_ = level_;
      meanBefore_ = mean;
      settling_ = true;
    }
    MoveTo(to);
    return;
  }
  if (!allOnTime) {
    onTime_ = 0;
    return;
  }
  onTime_ += judged;
  if (level_ == 0) return;
  if (mean < settings_.headroom * interval || onTime_ >= waitBelow_[level_]) {
    const int from = level_;
    MoveTo(level_ - 1);
    triedFrom_ = from;
  }
}

void ScaleController::MoveTo(int level) {
  level_ = level;
  onTime_ = 0;
  skipNext_ = true;
}

}  // namespace Platform
