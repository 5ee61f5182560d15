// The run loop's repeating timers, shared by the desktop and browser shells. A shell
// owns one list while it runs and makes it current, so that ScheduledTimer and
// InvalidateTimer act on it; it waits for the earliest timer in its own way (events
// and sleep on the desktop, the display's refresh in a browser), then fires it.
#pragma once

#include <functional>
#include <list>
#include <memory>

namespace Platform {

class Timer {
 public:
  double interval;
  std::function<void()> action;
  double nextFire;  // seconds on the list's clock
};

class FrameTimers {
 public:
  // `now`: the shell's monotonic clock, in seconds.
  explicit FrameTimers(std::function<double()> now) : now_(std::move(now)) {}

  Timer* Schedule(double interval, std::function<void()> action);
  void Invalidate(Timer* timer);
  void Clear() { timers_.clear(); }
  Timer* Earliest() const;
  double Now() const { return now_(); }

  // One timer frame: the virtual clock, when it runs, advances by the earliest
  // timer's interval, its action runs, then `afterAction`. A repeating timer keeps
  // its phase; a late one skips the ticks it missed. False when no timer is left.
  bool FireEarliest(const std::function<void()>& afterAction);

 private:
  bool Holds(const Timer* timer) const;

  std::function<double()> now_;
  std::list<std::unique_ptr<Timer>> timers_;
};

// The list ScheduledTimer and InvalidateTimer act on; null outside a run, when
// scheduling gives no timer.
void SetCurrentFrameTimers(FrameTimers* timers);

}  // namespace Platform
