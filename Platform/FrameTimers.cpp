/*
 * Keeps repeating timers and fires the one due soonest. FireEarliest does not check that the time
 * has come, so the shell has to wait for nextFire before calling it. The list owns its timers, and
 * the pointers handed out stay valid until Invalidate or Clear.
 */
#include "Platform/FrameTimers.h"

#include "Platform/Application.h"
#include "Platform/Clock.h"

#include <cmath>

namespace Platform {
namespace {

FrameTimers* current = nullptr;

}  // namespace

Timer* FrameTimers::Schedule(double interval, std::function<void()> action) {
  auto timer = std::make_unique<Timer>();
  timer->interval = interval;
  timer->action = std::move(action);
  timer->nextFire = Now() + interval;
  Timer* handle = timer.get();
  timers_.push_back(std::move(timer));
  return handle;
}

void FrameTimers::Invalidate(Timer* timer) {
  timers_.remove_if([timer](const std::unique_ptr<Timer>& t) { return t.get() == timer; });
}

Timer* FrameTimers::Earliest() const {
  Timer* earliest = nullptr;
  // On equal times the timer added first wins.
  for (const auto& t : timers_)
    if (earliest == nullptr || t->nextFire < earliest->nextFire) earliest = t.get();
  return earliest;
}

bool FrameTimers::Holds(const Timer* timer) const {
  for (const auto& t : timers_)
    if (t.get() == timer) return true;
  return false;
}

bool FrameTimers::FireEarliest(const std::function<void()>& afterAction) {
  Timer* timer = Earliest();
  if (timer == nullptr) return false;
  if (VirtualClockActive()) AdvanceVirtualClock(timer->interval);
  const double due = timer->nextFire;
  timer->action();
  if (afterAction) afterAction();
  // The action may have destroyed the timer, so only its address is compared before its fields are
  // used again.
  if (!Holds(timer)) return true;  // the action invalidated it
  const double now = Now();
  timer->nextFire = due + timer->interval;
  // With interval 0.5, due 10.0 and now 11.2, the remainder is 0.2 and the next firing is 11.5,
  // still on the half-second grid.
  if (timer->nextFire < now) timer->nextFire = now + timer->interval - std::fmod(now - due, timer->interval);
  return true;
}

void SetCurrentFrameTimers(FrameTimers* timers) { current = timers; }

Timer* ScheduledTimer(double interval, std::function<void()> action) {
  return current ? current->Schedule(interval, std::move(action)) : nullptr;
}

void InvalidateTimer(Timer* timer) {
  if (current != nullptr && timer != nullptr) current->Invalidate(timer);
}

}  // namespace Platform
