// One run of the show as its options ask: the checks before the first frame, the
// view and its delegate, and the hooks every shell calls around timer frames (the
// script, the remembered settings, the frame outputs, the recorded input).
//
// Exit statuses: 2 for options that cannot work (said before the first frame), 1 for
// what failed while running (an output, a missing resource), else the shell's.
#pragma once

#include "Classes/ShowFile.h"
#include "Run/Music.h"

#include "Platform/Application.h"
#include "Run/FrameOutput.h"
#include "Run/Options.h"
#include "Run/Script.h"
#include "Run/ScriptRecorder.h"

#include <memory>
#include <string>
#include <vector>

class EAGLView;

namespace Harness {

class RememberedSettings;
struct Settings;

class ShowRun {
 public:
  explicit ShowRun(Options* options);
  ~ShowRun();
  ShowRun(const ShowRun&) = delete;
  ShowRun& operator=(const ShowRun&) = delete;

  // Before the display opens: 0 to go on, else the exit status after one line on
  // standard error. May make the --record folder and fixes the run's seed.
  int Prepare();

  // Makes the view, its window and the delegate on the layer.
  Platform::MainInterfaceLoader loader();
  const Platform::FrameHooks& hooks() const { return hooks_; }

  // After the shell returned `status`: the user's input saved; the run's exit status.
  int Finish(int status);

  // The page's: a track the browser decoded (`heard` at the analysis rate, `playing`
  // at the rate it plays at) and aubio's detections in it, planned and played from
  // now. False with one line when it cannot be planned.
  bool PlayTrack(const MusicTrack& heard, const MusicDetections& detected, const MusicTrack& playing,
                 std::string* error);
  // What was played so far, as a show file's text.
  std::string PlayedShowText() const { return ShowText(recorded_); }
  // The run in progress, for the page's calls from the browser; null before and after.
  static ShowRun* Current() { return current_; }
  EAGLView* view() const { return view_; }

 private:
  bool CheckOutputs(std::string* error) const;
  bool PlanMusic(std::string* error);
  void MakeOutputs();
  void MakeHooks();

  Options* options_;
  std::vector<ScriptEvent> script_;
  ShowFile musicShow_;  // the show planned to --music's track
  MusicTrack music_;    // --music's track as it plays, handed to the sound engine
  std::vector<float> unheard_;  // a headless run's mix, made only to move the track on
  std::unique_ptr<ScriptTimeline> timeline_;
  ScriptRecorder recorder_;
  FrameOutputs outputs_;
  std::unique_ptr<RememberedSettings> settings_;
  std::unique_ptr<Settings> scriptSettings_;  // a recorded run's start, applied at frame 0
  ShowFile show_;      // --show's cues, played from the first frame
  ShowFile recorded_;  // --save-show's: what was played
  Platform::FrameHooks hooks_;
  EAGLView* view_ = nullptr;  // the delegate's window owns it
  static ShowRun* current_;
};

}  // namespace Harness
