// Frame steps: the work that a worker thread would do, run on the main thread once
// per frame instead, for a platform without threads (the browser). A step is called
// once each frame until it says it is done.
//
// Who runs them: the browser's shell calls RunFrameSteps once per display refresh
// and turns WorkersRunOnFrames on at start. The desktop has threads: there the flag
// stays off and nothing runs the steps, except tests that turn it on and call
// RunFrameSteps themselves. Main thread only; no locks.
#pragma once

#include <functional>

namespace Platform {

// True: done, never called again. False: call again next frame.
using FrameStep = std::function<bool()>;
using FrameStepId = unsigned long;  // 0 is no step

// Whether work meant for a worker thread is to run as frame steps.
bool WorkersRunOnFrames();
void SetWorkersRunOnFrames(bool onFrames);

// Adds a step to run from the next RunFrameSteps on; returns its id.
FrameStepId AddFrameStep(FrameStep step);
// Drops a step, also from inside a step; an unknown or finished id does nothing.
void RemoveFrameStep(FrameStepId id);
// Calls every step once, in the order they were added, and drops those done. Steps
// added meanwhile wait for the next call; a call from inside a step does nothing.
void RunFrameSteps();

}  // namespace Platform
