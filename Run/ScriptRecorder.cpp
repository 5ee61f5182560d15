/*
 * Collects a window run's input as a list of script events and writes it out as text that
 * ParseScript reads back. Input arrives through the RecordingView that observe() puts before the
 * real view, and through the observer's calls for frames, focus, size and tilt. Frames in the list
 * never go down: lastFrame_ may run ahead of the live frame_, and a new event takes the later of
 * the two. Both lastMove() and the step to the next frame in touches() rest on that order.
 */
#include "Run/ScriptRecorder.h"

#include <algorithm>
#include <cstdio>

namespace Harness {

// Numbers fingers from 0 as they first appear: ids 9041, 17, 9041 give 0, 1, 0. The size is read
// before the insertion, so it is the next free number.
long ScriptRecorder::fingerId(long id) {
  auto known = fingerIds_.find(id);
  if (known != fingerIds_.end()) return known->second;
  const long next = static_cast<long>(fingerIds_.size());
  fingerIds_.emplace(id, next);
  return next;
}

void ScriptRecorder::add(ScriptEvent::Kind kind, double x, double y, double z, long id, long frame) {
  ScriptEvent event;
  // An explicit frame comes from touches(), which has already worked out one no earlier than
  // lastFrame_.
  event.frame = frame > 0 ? frame : std::max(frame_, lastFrame_);
  event.kind = kind;
  event.x = x;
  event.y = y;
  event.z = z;
  event.id = id;
  events_.push_back(event);
  lastFrame_ = event.frame;
}

static bool IsTouch(const ScriptEvent& e) {
  return e.kind == ScriptEvent::Down || e.kind == ScriptEvent::Move || e.kind == ScriptEvent::Up;
}

// The finger's move of `frame` that a new move can take over: none when the finger
// went down or up after it.
ScriptEvent* ScriptRecorder::lastMove(long frame, long id) {
  // Searches from the newest event and can stop at the first other frame, because frames never go
  // down. The pointer returned goes into events_ and holds only until the next add().
  for (auto e = events_.rbegin(); e != events_.rend() && e->frame == frame; ++e)
    if (IsTouch(*e) && e->id == id) return e->kind == ScriptEvent::Move ? &*e : nullptr;
  return nullptr;
}

// A script delivers one frame's touches of one kind as one set, so a second set of
// a kind on a frame would merge with the first. It goes to the next frame instead,
// and so does everything after it until the live frames catch up: the order holds.
void ScriptRecorder::touches(ScriptEvent::Kind kind, const Platform::TouchSet& touches) {
  long frame = std::max(frame_, lastFrame_);
  std::vector<ScriptEvent*> moves;
  for (const Platform::Touch& touch : touches)
    moves.push_back(kind == ScriptEvent::Move ? lastMove(frame, fingerId(touch.id)) : nullptr);
  // All or nothing: the old moves are overwritten only if every finger in the set has one. With a
  // new finger among them, the whole set is noted anew, on the next frame if this one already has
  // moves.
  const bool takesOver = kind == ScriptEvent::Move && std::find(moves.begin(), moves.end(), nullptr) == moves.end();
  if (takesOver) {
    for (size_t i = 0; i < touches.size(); ++i) {
      moves[i]->x = touches[i].x;
      moves[i]->y = touches[i].y;
    }
    return;
  }
  // One step is enough: `frame` is the latest in the list or later, so nothing lies on the frame
  // after it. If frame 7 has a down set, a second one goes to 8, and events noted after it also go
  // to 8 while the run is still at 7.
  for (const ScriptEvent& e : events_)
    if (e.frame == frame && e.kind == kind) {
      ++frame;
      break;
    }
  for (const Platform::Touch& touch : touches) add(kind, touch.x, touch.y, 0, fingerId(touch.id), frame);
}

void ScriptRecorder::tilt(double x, double y, double z) {
  // tilted_ lets the first sample through even when it equals the initial zeros.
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

void ScriptRecorder::key(const std::string& name) {
  add(ScriptEvent::Key);
  // add() has no parameter for a name, so it is set on the event just appended.
  events_.back().key = name;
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
  // Indexed by ScriptEvent::Kind, so the words must keep the order of that enum.
  static const char* const kWords[] = {"down", "move", "up", "tilt", "key", "resign", "activate", "resize"};
  char text[160];
  switch (e.kind) {
    case ScriptEvent::Down: case ScriptEvent::Move: case ScriptEvent::Up:
      std::snprintf(text, sizeof text, "%ld %s %.9g %.9g %ld\n", e.frame, kWords[e.kind], e.x, e.y, e.id);
      break;
    case ScriptEvent::Tilt:
      // Tilt arrives as doubles, which need 17 significant digits to read back unchanged.
      std::snprintf(text, sizeof text, "%ld tilt %.17g %.17g %.17g\n", e.frame, e.x, e.y, e.z);
      break;
    case ScriptEvent::Resize:
      std::snprintf(text, sizeof text, "%ld resize %.0f %.0f\n", e.frame, e.x, e.y);
      break;
    case ScriptEvent::Key:
      std::snprintf(text, sizeof text, "%ld key %s\n", e.frame, e.key.c_str());
      break;
    default:
      std::snprintf(text, sizeof text, "%ld %s\n", e.frame, kWords[e.kind]);
      break;
  }
  return text;
}

// A file name as one shell word, so that the header's commands can be pasted.
std::string ShellWord(const std::string& word) {
  // Plain words pass as they are; an empty one becomes ''. Nothing can be escaped inside single
  // quotes, so a quote closes them, adds an escaped quote and opens them again: it's becomes
  // 'it'\''s'.
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./,+=:@%") ==
                           std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// The header lines begin with `#`, so ParseScript skips them. The settings, if there are any, land
// on the third line, well within the 20 that ScriptSettingsWords searches. The video command asks
// for a frame count only when no music was played.
std::string ScriptRecorder::text(unsigned seed) const {
  const std::string s = std::to_string(seed);
  const std::string size = std::to_string(startWidth_) + "x" + std::to_string(startHeight_);
  std::string played;
  if (!show_.empty()) played += " --show " + ShellWord(show_);
  if (!music_.empty()) played += " --music " + ShellWord(music_);
  std::string script = "# Vespera input, recorded in a window of " + std::to_string(startWidth_) + " x " +
                       std::to_string(startHeight_) + " pixels.\n# seed " + s + "\n" +
                       (settings_.empty() ? "" : kScriptSettingsHeader + settings_ + "\n") + "# Replay: vespera --seed " + s +
                       " --size " + size + played + " --fixed-step --script FILE\n# As a video: vespera --headless --seed " + s +
                       " --size " + size + played + " --script FILE" + (music_.empty() ? " --frames N" : "") +
                       " --video show.mp4\n";
  for (const ScriptEvent& e : events_) script += Line(e);
  return script;
}

// The recorder owns the recording view, so the pointer returned is good until the recorder goes or
// observe() is called again. `view` itself is not owned and must outlive its use here.
Platform::View* ScriptRecorder::observe(Platform::View* view, int windowWidth, int windowHeight) {
  view_ = std::make_unique<RecordingView>(view, this);
  startSize(windowWidth, windowHeight);
  return view_.get();
}

void RecordingView::touchesBegan(const Platform::TouchSet& touches) {
  recorder_->touches(ScriptEvent::Down, touches);
  view_->touchesBegan(touches);
}

void RecordingView::touchesMoved(const Platform::TouchSet& touches) {
  recorder_->touches(ScriptEvent::Move, touches);
  view_->touchesMoved(touches);
}

void RecordingView::keyCommand(const std::string& key) {
  recorder_->key(key);
  view_->keyCommand(key);
}

// The finger's number is kept after its up: a later touch with the same id is written with the
// same number.
void RecordingView::touchesEnded(const Platform::TouchSet& touches) {
  recorder_->touches(ScriptEvent::Up, touches);
  view_->touchesEnded(touches);
}

}  // namespace Harness
