/*
 * Turns script text into a list of ScriptEvents and picks from such a list what one frame has to
 * deliver. LoadScript reads a whole file and hands it to ParseScript, which takes the frame from
 * each line and leaves the verb's arguments to ParseArguments. The first bad line ends the parse
 * with a message naming it; events of earlier lines are by then already in the caller's list, so
 * the list is complete only after a true return.
 */
#include "Platform/Script.h"

#include "Platform/Input.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Platform {
namespace {

// The whole word must be used up: "1.5x" stops at the x and is refused. strtod also takes "inf"
// and "nan", which isfinite turns away, and reports an overflow such as 1e999 through errno, hence
// the reset first.
bool ParseNumber(const std::string& word, double* value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// strtoll would accept a leading plus, so that is refused by hand; a minus goes on to the range
// check. Comparing as long long refuses a value too large for long before the cast could change
// it.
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
  // Reads args[i] unchecked, so arity must have passed first; the order of the conditions below
  // sees to that.
  auto numbers = [&](size_t count, double* out[]) {
    for (size_t i = 0; i < count; ++i)
      if (!ParseNumber(args[i], out[i])) {
        *reason = "\"" + args[i] + "\" is not a number";
        return false;
      }
    return true;
  };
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
    if (!Input::IsKeyName(args[0])) {
      *reason = "unknown key \"" + args[0] + "\" (space s l t p i plus minus f11 escape g F)";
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
    event->kind = ScriptEvent::Resize;
    event->x = static_cast<double>(w);
    event->y = static_cast<double>(h);
    return true;
  }
  *reason = "unknown event \"" + verb + "\"";
  return false;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> all;
    for (std::string w; words >> w;) all.push_back(w);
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
      // The result can be dropped because an empty reason means success; a failing path that set
      // no reason would let its bad line through.
      ParseArguments(all[1], std::vector<std::string>(all.begin() + 2, all.end()), &event, &isTap, &reason);
    }
    if (!reason.empty()) {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    // A tap on frame 10 becomes a down on 10 and an up on 11 at the same point. Frames are capped
    // at LONG_MAX - 1 above so that this addition cannot overflow.
    if (isTap) {
      event.kind = ScriptEvent::Down;
      events->push_back(event);
      event.kind = ScriptEvent::Up;
      event.frame += 1;
    }
    events->push_back(event);
  }
  return true;
}

bool LoadScript(const std::string& path, std::vector<ScriptEvent>* events, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseScript(text.str(), events, error);
}

// Touches of one kind share a set, placed where that kind first came up; any other event gets a
// set of its own. So down A, move A, down B in one frame give {down A, down B}, {move A}, with B's
// down ahead of A's move.
std::vector<std::vector<ScriptEvent>> EventSetsForFrame(const std::vector<ScriptEvent>& events, long frame) {
  std::vector<std::vector<ScriptEvent>> sets;
  for (const ScriptEvent& event : events) {
    if (event.frame != frame) continue;
    const bool touch = event.kind == ScriptEvent::Down || event.kind == ScriptEvent::Move || event.kind == ScriptEvent::Up;
    auto same = std::find_if(sets.begin(), sets.end(), [&](const auto& set) { return touch && set[0].kind == event.kind; });
    if (same == sets.end())
      sets.push_back({event});
    else
      same->push_back(event);
  }
  return sets;
}

}  // namespace Platform
