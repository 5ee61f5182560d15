/*
 * Turns script text into timed events and plays them into a running shell, frame by frame.
 * LoadScript reads the file within a size limit and hands it to ParseScript, which splits each
 * line into words, checks them and appends events in file order. ScriptTimeline then sorts indices
 * into that list by frame, so the list has to stay unchanged while the timeline is in use.
 * DeliverScript takes one frame's events from it as sets and turns each set into a single call on
 * the view, the input or the shell.
 */
#include "Run/Script.h"

#include "Platform/Input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace Harness {
namespace {

// Accepts `word` only when strtod consumes it to the end, so "12abc" fails. strtod also takes
// "inf" and "nan", which isfinite refuses. `value` is written only on success.
bool ParseNumber(const std::string& word, double* value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// strtoll clamps a number that is too large and reports it only through errno, hence the reset
// before the call. It would also accept a leading '+', which is refused here. `min` and `max` are
// both allowed values.
bool ParseWhole(const std::string& word, long min, long max, long* value) {
  if (word.empty() || word[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *value = static_cast<long>(v);
  return true;
}

// One line's words after the frame and the verb, checked against the verb's form.
bool ParseArguments(const std::string& verb, const std::vector<std::string>& args, ScriptEvent* event,
                    bool* isTap, std::string* reason) {
  auto numbers = [&](size_t count, double* out[]) {
    for (size_t i = 0; i < count; ++i) {
      if (!ParseNumber(args[i], out[i])) {
        *reason = "\"" + args[i] + "\" is not a number";
        return false;
      }
      // The number is already in the event here. That does no harm, since ParseScript drops the
      // event once a reason is set.
      if (std::fabs(*out[i]) > kMaxScriptCoordinate) {
        *reason = "\"" + args[i] + "\" is outside -1000000 to 1000000";
        return false;
      }
    }
    return true;
  };
  // Has to run before `numbers` or any use of args[i], which don't check the word count
  // themselves; the && and || chains below rely on this order.
  auto arity = [&](size_t least, size_t most, const char* form) {
    if (args.size() >= least && args.size() <= most) return true;
    *reason = std::string("expected \"F ") + form + "\"";
    return false;
  };
  double* xy[] = {&event->x, &event->y};
  double* xyz[] = {&event->x, &event->y, &event->z};
  if (verb == "down" || verb == "move" || verb == "up") {
    if (!arity(2, 3, (verb + " X Y [ID]").c_str()) || !numbers(2, xy)) return false;
    if (args.size() == 3 && !ParseWhole(args[2], 0, LONG_MAX, &event->id)) {
      *reason = "\"" + args[2] + "\" is not a finger id (a whole number from 0)";
      return false;
    }
    event->kind = verb == "down" ? ScriptEvent::Down : verb == "move" ? ScriptEvent::Move : ScriptEvent::Up;
    return true;
  }
  // One line stands for two events, so only the point is stored here. ParseScript sets the kinds
  // and frames, and the finger id stays 0, the same as for a `down` without an ID.
  if (verb == "tap") {
    *isTap = true;
    return arity(2, 2, "tap X Y") && numbers(2, xy);
  }
  if (verb == "tilt") {
    event->kind = ScriptEvent::Tilt;
    return arity(3, 3, "tilt X Y Z") && numbers(3, xyz);
  }
  if (verb == "key") {
    if (!arity(1, 1, "key NAME")) return false;
    // Checked while parsing, so that a misspelt name is reported with its line number before the
    // run plays anything.
    if (!Platform::Input::IsKeyName(args[0])) {
      *reason = "unknown key \"" + args[0] + "\" (space s l t p i plus minus f11 escape g F k c)";
      return false;
    }
    event->kind = ScriptEvent::Key;
    event->key = args[0];
    return true;
  }
  if (verb == "resign" || verb == "activate") {
    event->kind = verb == "resign" ? ScriptEvent::Resign : ScriptEvent::Activate;
    return arity(0, 0, verb.c_str());
  }
  if (verb == "resize") {
    long w = 0, h = 0;
    if (!arity(2, 2, "resize W H")) return false;
    if (!ParseWhole(args[0], 1, 16384, &w) || !ParseWhole(args[1], 1, 16384, &h)) {
      *reason = "a window size is two whole numbers from 1 to 16384";
      return false;
    }
    // The size travels in x and y; whole numbers up to 16384 are exact in a double, so the cast
    // back to int at delivery loses nothing.
    event->kind = ScriptEvent::Resize;
    event->x = static_cast<double>(w);
    event->y = static_cast<double>(h);
    return true;
  }
  *reason = "unknown event \"" + verb + "\"";
  return false;
}

// Counting '\r' as blank lets files with CRLF line ends parse like the others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The words of `line` up to a `#`, into `words` (whose strings are reused).
void SplitWords(const char* line, const char* end, std::vector<std::string>* words) {
  words->clear();
  const char* hash = static_cast<const char*>(std::memchr(line, '#', static_cast<size_t>(end - line)));
  if (hash != nullptr) end = hash;
  for (const char* p = line; p < end;) {
    while (p < end && IsBlank(*p)) ++p;
    const char* start = p;
    while (p < end && !IsBlank(*p)) ++p;
    // Trailing blanks leave `p` equal to `start`, and no empty word is added.
    if (p > start) words->emplace_back(start, p);
  }
}

}  // namespace

// Reads lines in place, without a stream per line: a script of a hundred megabytes
// parses in seconds.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
  // Events are appended to what `events` already holds, and after a failure those of the earlier
  // good lines remain there.
  std::vector<std::string> all, args;
  // Events counted by frame across the whole script, since lines may name frames in any order. "10
  // tap 5 5" counts once on frame 10 and once on frame 11.
  std::unordered_map<long, size_t> perFrame;
  const char* p = text.data();
  const char* const end = p + text.size();
  // One event a line is the estimate; a tap adds two, so the vector may still grow.
  events->reserve(events->size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (int number = 1; p < end; ++number) {
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = newline != nullptr ? newline : end;
    // The whole line is measured, comment included: 1000 bytes pass, 1001 are refused.
    if (static_cast<size_t>(lineEnd - p) > kMaxScriptLine) {
      *error = "line " + std::to_string(number) + ": longer than " + std::to_string(kMaxScriptLine) + " characters";
      return false;
    }
    SplitWords(p, lineEnd, &all);
    p = newline != nullptr ? newline + 1 : end;
    if (all.empty()) continue;

    ScriptEvent event;
    event.line = number;
    std::string reason;
    bool isTap = false;
    if (all.size() < 2) {
      reason = "expected a frame number and an event";
    } else if (!ParseWhole(all[0], 0, LONG_MAX - 1, &event.frame)) {
      reason = "\"" + all[0] + "\" is not a frame number";
    } else {
      args.assign(all.begin() + 2, all.end());
      // The result can be ignored because each failing path fills `reason`, which is tested next.
      ParseArguments(all[1], args, &event, &isTap, &reason);
    }
    if (!reason.empty()) {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    // A tap's up falls on the next frame.
    for (long frame = event.frame; frame <= event.frame + (isTap ? 1 : 0); ++frame)
      if (++perFrame[frame] > kMaxEventsPerFrame) {
        *error = "line " + std::to_string(number) + ": more than " + std::to_string(kMaxEventsPerFrame) +
                 " events on frame " + std::to_string(frame);
        return false;
      }
    // The up is stored right after its down, although it belongs to the next frame. Two taps on
    // frame 5 therefore give the frames 5, 6, 5, 6, which ScriptTimeline has to sort.
    if (isTap) {
      event.kind = ScriptEvent::Down;
      events->push_back(event);
      event.kind = ScriptEvent::Up;
      event.frame += 1;
    }
    events->push_back(std::move(event));
  }
  return true;
}

bool LoadScript(const std::string& path, std::vector<ScriptEvent>* events, std::string* error) {
  // A folder opens like a file and reads as nothing: refuse it by name.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = "is a folder, not a script";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  std::vector<char> chunk(1 << 16);
  // The last, partly filled read fails yet still delivers bytes, hence the gcount test. A file of
  // 70000 bytes gives 65536, then 4464 with a failed read, then 0, which ends the loop.
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    text.append(chunk.data(), static_cast<size_t>(in.gcount()));
    // Tested after each chunk, so input without an end is given up soon after the limit instead of
    // filling memory.
    if (text.size() > kMaxScriptBytes) {
      *error = "larger than " + std::to_string(kMaxScriptBytes >> 20) + " MB: no script";
      return false;
    }
  }
  // Reaching the end sets eof and fail but not bad, so this catches real read errors only.
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return ParseScript(text, events, error);
}

namespace {

// Adds one event to a frame's sets: a touch joins the set of its kind, anything else
// is a set of its own.
void AddToSets(const ScriptEvent& event, std::vector<std::vector<ScriptEvent>>* sets) {
  const bool touch = event.kind == ScriptEvent::Down || event.kind == ScriptEvent::Move || event.kind == ScriptEvent::Up;
  // A set is created with one event in it, so set[0] exists. The lines down, key, down on one
  // frame give {down, down}, {key}: the second down is delivered ahead of the key.
  auto same = std::find_if(sets->begin(), sets->end(), [&](const auto& set) { return touch && set[0].kind == event.kind; });
  if (same == sets->end())
    sets->push_back({event});
  else
    same->push_back(event);
}

}  // namespace

std::vector<std::vector<ScriptEvent>> EventSetsForFrame(const std::vector<ScriptEvent>& events, long frame) {
  std::vector<std::vector<ScriptEvent>> sets;
  for (const ScriptEvent& event : events)
    if (event.frame == frame) AddToSets(event, &sets);
  return sets;
}

ScriptTimeline::ScriptTimeline(const std::vector<ScriptEvent>& events) : events_(events), byFrame_(events.size()) {
  for (size_t i = 0; i < byFrame_.size(); ++i) byFrame_[i] = i;
  auto earlier = [&](size_t a, size_t b) { return events_[a].frame < events_[b].frame; };
  if (std::is_sorted(byFrame_.begin(), byFrame_.end(), earlier)) return;  // the usual script
  // Stable, so that events of one frame keep their file order, on which the order of the sets
  // depends. The frames 5, 6, 5, 6 give the indices 0, 2, 1, 3.
  std::stable_sort(byFrame_.begin(), byFrame_.end(), earlier);
}

std::vector<std::vector<ScriptEvent>> ScriptTimeline::EventSetsForFrame(long frame) const {
  std::vector<std::vector<ScriptEvent>> sets;
  // The binary search relies on the constructor's sorting; the loop then walks the run of equal
  // frames and ends at once if there is none.
  auto first = std::lower_bound(byFrame_.begin(), byFrame_.end(), frame,
                                [&](size_t i, long f) { return events_[i].frame < f; });
  for (; first != byFrame_.end() && events_[*first].frame == frame; ++first) AddToSets(events_[*first], &sets);
  return sets;
}

namespace {

void DeliverEventSets(const ScriptTimeline& script, long frame, Platform::Shell& shell) {
  for (const std::vector<ScriptEvent>& set : script.EventSetsForFrame(frame)) {
    // A set of any kind but a touch holds exactly one event, so `first` is all of it and `touches`
    // goes unused.
    const ScriptEvent& first = set.front();
    Platform::TouchSet touches;
    for (const ScriptEvent& e : set) touches.push_back({static_cast<float>(e.x), static_cast<float>(e.y), e.id});
    switch (first.kind) {
      case ScriptEvent::Down: shell.view()->touchesBegan(touches); break;
      case ScriptEvent::Move: shell.view()->touchesMoved(touches); break;
      case ScriptEvent::Up: shell.view()->touchesEnded(touches); break;
      case ScriptEvent::Tilt: shell.input()->SetTilt(first.x, first.y, first.z); break;
      case ScriptEvent::Key: shell.input()->PressKey(first.key); break;
      case ScriptEvent::Resign: shell.resignActive(); break;
      case ScriptEvent::Activate: shell.becomeActive(); break;
      case ScriptEvent::Resize: shell.resizeWindow(static_cast<int>(first.x), static_cast<int>(first.y)); break;
    }
  }
}

}  // namespace

// Call it for each frame in turn, as the events of a skipped frame are not delivered later. Frame
// 0 gets a delivery of its own, so a down on frame 0 and one on frame 1 stay two touchesBegan
// calls.
void DeliverScript(const ScriptTimeline& script, long frame, Platform::Shell& shell) {
  if (frame == 1) DeliverEventSets(script, 0, shell);
  DeliverEventSets(script, frame, shell);
}

std::string ScriptSettingsWords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Looks at 20 lines at most and stops at an overlong one. A file that can't be opened fails the
  // first getline and gives "".
  for (int lines = 0; lines < 20 && std::getline(in, line) && line.size() <= kMaxScriptLine; ++lines) {
    // The header itself begins with '#', so it is looked for before the test that lets comments
    // pass.
    if (line.rfind(kScriptSettingsHeader, 0) == 0) return line.substr(kScriptSettingsHeader.size());
    if (!line.empty() && line[0] != '#') break;  // the events have begun
  }
  return "";
}

}  // namespace Harness
