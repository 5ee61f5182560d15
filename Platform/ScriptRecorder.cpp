/*
 * Collects input as ScriptEvents stamped with the current frame_ and writes them out as script
 * text that ParseScript can read. RecordingView sits in front of another view and notes each touch
 * set before passing it on unchanged. Repeated moves, unchanged tilts and unchanged sizes are
 * folded away as they arrive, so text() only has to print the list in order.
 */
#include "Platform/ScriptRecorder.h"

#include <cstdio>

namespace Platform {

// Numbers fingers from 0 in the order they are first seen: ids 9000, 7, 9000 give 0, 1, 0. The
// map's size is the next number, so removing an entry could hand out a number twice.
long ScriptRecorder::fingerId(long id) {
  auto known = fingerIds_.find(id);
  if (known != fingerIds_.end()) return known->second;
  const long next = static_cast<long>(fingerIds_.size());
  fingerIds_.emplace(id, next);
  return next;
}

void ScriptRecorder::add(ScriptEvent::Kind kind, double x, double y, double z, long id) {
  ScriptEvent event;
  event.frame = frame_;
  event.kind = kind;
  event.x = x;
  event.y = y;
  event.z = z;
  event.id = id;
  events_.push_back(event);
}

void ScriptRecorder::touches(ScriptEvent::Kind kind, const TouchSet& touches) {
  for (const Touch& touch : touches) {
    const long id = fingerId(touch.id);
    bool merged = false;
    // A move overwrites the finger's earlier move of this frame, unless a down or up came between,
    // which must keep its place: down, move, move leaves down and the last move. The backward walk
    // stops at the first event of another frame.
    for (auto e = events_.rbegin(); kind == ScriptEvent::Move && e != events_.rend() && e->frame == frame_; ++e) {
      if (e->id != id || (e->kind != ScriptEvent::Move && e->kind != ScriptEvent::Down && e->kind != ScriptEvent::Up))
        continue;
      if (e->kind == ScriptEvent::Move) {
        e->x = touch.x;
        e->y = touch.y;
        merged = true;
      }
      break;  // the finger's latest touch of this frame
    }
    if (!merged) add(kind, touch.x, touch.y, 0, id);
  }
}

void ScriptRecorder::tilt(double x, double y, double z) {
  // tilted_ lets the first sample through even if it equals the initial gravity_.
  if (tilted_ && x == gravity_[0] && y == gravity_[1] && z == gravity_[2]) return;
  tilted_ = true;
  gravity_[0] = x;
  gravity_[1] = y;
  gravity_[2] = z;
  add(ScriptEvent::Tilt, x, y, z);
}

void ScriptRecorder::event(ScriptEvent::Kind kind) {
  add(kind);
}

void ScriptRecorder::resize(int width, int height) {
  if (width == width_ && height == height_) return;  // the window only settling
  width_ = width;
  height_ = height;
  add(ScriptEvent::Resize, width, height);
}

namespace {

// One script line. Touch points were floats: %.9g gives back the very value.
std::string Line(const ScriptEvent& e) {
  // Indexed by the kind's value, so the order must follow ScriptEvent::Kind.
  static const char* const kWords[] = {"down", "move", "up", "tilt", "key", "resign", "activate", "resize"};
  char text[160];
  switch (e.kind) {
    case ScriptEvent::Down: case ScriptEvent::Move: case ScriptEvent::Up:
      std::snprintf(text, sizeof text, "%ld %s %.9g %.9g %ld\n", e.frame, kWords[e.kind], e.x, e.y, e.id);
      break;
    case ScriptEvent::Tilt:
      std::snprintf(text, sizeof text, "%ld tilt %.17g %.17g %.17g\n", e.frame, e.x, e.y, e.z);
      break;
    case ScriptEvent::Resize:
      // Printed without a decimal point, which ParseWhole would refuse.
      std::snprintf(text, sizeof text, "%ld resize %.0f %.0f\n", e.frame, e.x, e.y);
      break;
    default:
      std::snprintf(text, sizeof text, "%ld %s\n", e.frame, kWords[e.kind]);
      break;
  }
  return text;
}

}  // namespace

// The heading lines start with #, so ParseScript skips them on replay.
std::string ScriptRecorder::text(unsigned seed) const {
  const std::string s = std::to_string(seed);
  std::string script = "# Vespera input, recorded in a window of " + std::to_string(startWidth_) + " x " + std::to_string(startHeight_) + " pixels.\n# seed " + s +
                       "\n# Replay: vespera --seed " + s + " --fixed-step --script FILE\n# As a video: vespera --headless --seed " +
                       s + " --script FILE --frames N --video show.mp4\n";
  for (const ScriptEvent& e : events_) script += Line(e);
  return script;
}

void RecordingView::touchesBegan(const TouchSet& touches) {
  recorder_->touches(ScriptEvent::Down, touches);
  view_->touchesBegan(touches);
}

void RecordingView::touchesMoved(const TouchSet& touches) {
  recorder_->touches(ScriptEvent::Move, touches);
  view_->touchesMoved(touches);
}

void RecordingView::touchesEnded(const TouchSet& touches) {
  recorder_->touches(ScriptEvent::Up, touches);
  view_->touchesEnded(touches);
}

}  // namespace Platform
