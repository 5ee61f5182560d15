#include "Platform/FrameSteps.h"

#include <list>

namespace Platform {
namespace {

struct Entry {
  FrameStepId id;
  FrameStep step;
  bool due;   // added before this frame's run began
  bool done;  // finished or dropped: never called again
};

bool onFrames = false;
// A list: entries added or dropped while a step runs leave the others in place.
std::list<Entry> steps;
FrameStepId lastId = 0;
bool running = false;

}  // namespace

bool WorkersRunOnFrames() { return onFrames; }

void SetWorkersRunOnFrames(bool on) { onFrames = on; }

FrameStepId AddFrameStep(FrameStep step) {
  steps.push_back({++lastId, std::move(step), false, false});
  return lastId;
}

// While the steps run, a dropped entry is only marked: it may be the one running.
void RemoveFrameStep(FrameStepId id) {
  for (auto entry = steps.begin(); entry != steps.end(); ++entry) {
    if (entry->id != id) continue;
    if (running) entry->done = true;
    else steps.erase(entry);
    return;
  }
}

void RunFrameSteps() {
  if (running) return;  // a step that asks for the frame's steps gets nothing
  running = true;
  for (Entry& entry : steps) entry.due = true;
  for (Entry& entry : steps)
    if (entry.due && !entry.done && entry.step()) entry.done = true;
  running = false;
  steps.remove_if([](const Entry& entry) { return entry.done; });
}

}  // namespace Platform
