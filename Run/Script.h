// Scripted input: one event per line, delivered before the timer frame it names.
//
//   F down X Y [ID]      F move X Y [ID]      F up X Y [ID]
//   F tap X Y            (down on F, up on F+1 at the same point)
//   F tilt X Y Z         the simulated gravity vector from then on
//   F key NAME           space s l t p i plus minus f11 escape g F k
//   F resign | F activate
//   F resize W H         the window becomes W x H pixels
//
// `#` starts a comment; blank lines are skipped; coordinates are points, origin top
// left, within ±1e6 (kMaxScriptCoordinate); a line with a number beyond is refused. Events of one kind on one frame arrive together: two `down` lines on frame
// 10 are one touches-began call with two touches.
#pragma once

#include "Platform/Application.h"

#include <string>
#include <vector>

namespace Harness {

// The largest magnitude of a script's coordinates and tilt components, in points:
// far past any screen, yet every float-to-int conversion of it is defined.
constexpr double kMaxScriptCoordinate = 1e6;

// Bounds that keep a script from holding the run (its reading, or one frame) for long:
// far past any recorded session, refused with a line of their own.
constexpr size_t kMaxScriptBytes = 64 << 20;
constexpr size_t kMaxScriptLine = 1000;
constexpr size_t kMaxEventsPerFrame = 1000;

struct ScriptEvent {
  enum Kind { Down, Move, Up, Tilt, Key, Resign, Activate, Resize };
  long frame = 0;
  Kind kind = Down;
  double x = 0, y = 0, z = 0;  // points; tilt: the vector; resize: width, height
  long id = 0;
  std::string key;
  int line = 0;
};

// A recorded window run's header line that names the settings the window started
// with ("# settings: sound=off time-of-day=12 ..."): a comment to any other reader.
inline const std::string kScriptSettingsHeader = "# settings: ";

// The `key=value` words of the script's settings line at `path`, among the comments
// before its first event; "" when it has none.
std::string ScriptSettingsWords(const std::string& path);

// Parses a whole script; false with "line N: reason" in `error` on the first bad line.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error);
bool LoadScript(const std::string& path, std::vector<ScriptEvent>* events, std::string* error);

// The events due before `frame`, as sets in the order they first appear: the touches
// of one kind (down, move, up) on one frame form one set; any other event is a set
// of its own.
std::vector<std::vector<ScriptEvent>> EventSetsForFrame(const std::vector<ScriptEvent>& events, long frame);

// A script's events indexed by frame once, so that finding a frame's events costs
// the logarithm of the script's length, not a scan of it. Keeps a reference to
// `events`, which must outlive it and stay unchanged.
class ScriptTimeline {
 public:
  explicit ScriptTimeline(const std::vector<ScriptEvent>& events);
  // The same sets as EventSetsForFrame(events, frame).
  std::vector<std::vector<ScriptEvent>> EventSetsForFrame(long frame) const;

 private:
  const std::vector<ScriptEvent>& events_;
  std::vector<size_t> byFrame_;  // indices into events_, by frame, in file order within one
};

// Delivers the script's events due before timer frame `frame` to the running show,
// set by set; before frame 1 also those of frame 0, which was drawn at start-up.
void DeliverScript(const ScriptTimeline& script, long frame, Platform::Shell& shell);

}  // namespace Harness
