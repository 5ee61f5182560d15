// Frame steps: work run once a frame until done, as the browser's frame loop runs
// the sound engine's looping playback.
#include "Platform/FrameSteps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every step's calls, frame by frame ("a" = step a ran, "|" = a frame ended).
struct Log {
  std::string text;
  // A step that notes its name and is done after `frames` calls.
  Platform::FrameStep Step(char name, int frames) {
    return [this, name, frames]() mutable {
      text += name;
      return --frames == 0;
    };
  }
  void Frame() {
    Platform::RunFrameSteps();
    text += '|';
  }
};

TEST(FrameSteps, RunOnceAFrameInOrderUntilDone) {
  Log log;
  Platform::AddFrameStep(log.Step('a', 1));
  Platform::AddFrameStep(log.Step('b', 3));
  Platform::AddFrameStep(log.Step('c', 2));
  for (int i = 0; i < 4; ++i) log.Frame();
  EXPECT_EQ(log.text, "abc|bc|b||");
}

// What steps do to the list while the frame's steps run.
TEST(FrameSteps, StepsAddedOrDroppedDuringAFrame) {
  Log log;
  Platform::FrameStepId self = 0, later = 0;
  self = Platform::AddFrameStep([&] {
    log.text += 's';
    Platform::RemoveFrameStep(self);  // drops itself while it runs
    Platform::RemoveFrameStep(later);
    Platform::AddFrameStep(log.Step('n', 1));  // waits for the next frame
    Platform::RunFrameSteps();                 // does nothing from inside a step
    return false;
  });
  later = Platform::AddFrameStep(log.Step('x', 5));
  log.Frame();
  log.Frame();
  log.Frame();
  EXPECT_EQ(log.text, "s|n||");
  Platform::RemoveFrameStep(self);  // long gone: nothing happens
  Platform::RemoveFrameStep(0);
}

}  // namespace
