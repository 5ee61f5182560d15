// ScriptRecorder: a window run's input, as it reaches the view, kept as a script
// (the format of Script.h) that replays it: touches become down/move/up lines with
// small finger ids, the keys that stand for no touch become key lines, the tilt becomes a tilt line when it changes, and losing or
// gaining the focus and resizing the window become resign, activate and resize.
// A script delivers a frame's touches of one kind as one set: a finger's moves
// within one frame keep only the last, and a second set of a kind that a frame
// already has goes to the next frame, so the order of the calls holds. Touches
// cancelled by a lost focus have no script line and are left out.
#pragma once

#include "Platform/Application.h"
#include "Run/Script.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Harness {

class ScriptRecorder;

// A view in front of the real one that notes each touch set and key command before
// passing it on.
class RecordingView : public Platform::View {
 public:
  RecordingView(Platform::View* view, ScriptRecorder* recorder) : view_(view), recorder_(recorder) {}
  void touchesBegan(const Platform::TouchSet& touches) override;
  void touchesMoved(const Platform::TouchSet& touches) override;
  void touchesEnded(const Platform::TouchSet& touches) override;
  void touchesCancelled(const Platform::TouchSet& touches) override { view_->touchesCancelled(touches); }
  void keyCommand(const std::string& key) override;
  bool keyTapPoint(const std::string& key, float* x, float* y) const override { return view_->keyTapPoint(key, x, y); }
  bool onControls(float x, float y) const override { return view_->onControls(x, y); }

 private:
  Platform::View* view_;
  ScriptRecorder* recorder_;
};

class ScriptRecorder : public Platform::InputObserver {
 public:
  // The events noted from now on are delivered before timer frame `frame`.
  void setFrame(long frame) { frame_ = frame; }

  void touches(ScriptEvent::Kind kind, const Platform::TouchSet& touches);
  // A tilt sample: noted when it differs from the last one.
  void tilt(double x, double y, double z) override;
  void event(ScriptEvent::Kind kind);  // Resign or Activate
  void key(const std::string& name);   // a key that stands for no touch (g, F)
  void resize(int width, int height);

  // As the shell's observer: the recording view goes in front of `view`.
  Platform::View* observe(Platform::View* view, int windowWidth, int windowHeight) override;
  void nextFrame(long frame) override { setFrame(frame); }
  void activeChanged(bool active) override { event(active ? ScriptEvent::Activate : ScriptEvent::Resign); }
  void resized(int width, int height) override { resize(width, height); }

  // The window's size when the run starts, for the script's header.
  void startSize(int width, int height) {
    startWidth_ = width_ = width;
    startHeight_ = height_ = height;
  }

  // The settings the window started with, as `key=value` words for the header's
  // "# settings:" line, which a replay applies at frame 0 as the window did.
  void startSettings(const std::string& words) { settings_ = words; }

  // The files the run played besides its input (a show file, a track), which a replay
  // needs too: named in the header's commands.
  void playedFiles(const std::string& show, const std::string& music) {
    show_ = show;
    music_ = music;
  }

  // The script: a header naming `seed`, the settings and the commands that replay it,
  // then the events.
  std::string text(unsigned seed) const;

 private:
  long fingerId(long id);
  // Notes an event on `frame`, or with 0 on the current frame (never before the last).
  void add(ScriptEvent::Kind kind, double x = 0, double y = 0, double z = 0, long id = 0, long frame = 0);
  ScriptEvent* lastMove(long frame, long id);

  long frame_ = 1;
  long lastFrame_ = 0;  // the frame of the latest event noted
  int startWidth_ = 0, startHeight_ = 0;
  int width_ = 0, height_ = 0;  // the window's size as the events leave it
  std::vector<ScriptEvent> events_;
  std::map<long, long> fingerIds_;  // the run's finger ids to the script's
  bool tilted_ = false;
  double gravity_[3] = {0, 0, 0};
  std::unique_ptr<RecordingView> view_;
  std::string settings_;
  std::string show_, music_;
};

}  // namespace Harness
