/*
 * Turns the program's arguments into an Options and refuses, with a one-line reason, whatever it
 * cannot read exactly. ParseCommandLine takes the arguments from left to right: FindOption finds
 * the table row, ReadValue reads the text by the row's kind into a fresh Value, and the row's
 * setter copies it into the Options. Rules that span several options wait until all arguments are
 * read. ApplyScreensaverTarget works on the Options so filled, since it depends on which window,
 * root and headless choices were made. MakeUsage walks the same table, so a new row reaches both
 * the parser and the help.
 */
#include "Run/CommandLine.h"

#include "Run/VideoWriter.h"

#include "Platform/Clock.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Harness {
namespace {

// Wide enough for an unsigned seed where long has 32 bits (the browser build).
bool ParseWhole(const std::string& text, long long min, long long max, long long* value) {
  // strtoll would accept a leading plus or space, so both are turned away first. A minus is left
  // to the range check: with a minimum of 0, "-5" is read as -5 and refused.
  if (text.empty() || text[0] == '+' || text[0] == ' ') return false;
  // strtoll reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The end pointer must reach the terminator: "12a" stops at the a, and "abc" stops at its start
  // because no digit was read. *value is written only after every test has passed.
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *value = v;
  return true;
}

// A decimal number in min..max: no sign, no infinity or NaN.
bool ParseDecimal(const std::string& text, double min, double max, double* value) {
  // strtod also reads "-1", " 1", "inf" and "nan"; requiring a digit or a point first keeps them
  // all out.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Both ends of the range are allowed. With 0.25 to 1, "0.25" passes and "0.2" does not; "1e999"
  // is refused through errno because it overflows a double.
  if (errno != 0 || *end != '\0' || !(v >= min && v <= max)) return false;
  *value = v;
  return true;
}

// WxH, each a whole number from 1 to 16384 (as the script's resize).
bool ParseSize(const std::string& text, int* width, int* height) {
  // The split is at the first x, so "640x480" gives 640 and 480, while "640x480x2" fails because
  // "480x2" is not a whole number. The caller's width and height change only when both halves are
  // good.
  const size_t x = text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !ParseWhole(text.substr(0, x), 1, 16384, &w) ||
      !ParseWhole(text.substr(x + 1), 1, 16384, &h))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// HH:MM or HH:MM:SS on a 24-hour clock, as seconds from now until it is next that
// time here (0 now; a time just past is tomorrow's).
bool ParseClockTime(const std::string& text, double* seconds) {
  int hours = 0, minutes = 0, secs = 0;
  char end = 0;
  // The result counts the fields filled: 2 for "21:30" and 3 for "21:30:15". The trailing %c
  // raises it to 4 when something follows the seconds.
  const int read = std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &hours, &minutes, &secs, &end);
  const bool shape = text.size() == 5 ? read == 2 && text[2] == ':' : text.size() == 8 && read == 3 && text[5] == ':';
  // %2d skips a leading space and accepts a sign, so " 9:30" would pass the shape test with its
  // colon in the right place; the look at the first character refuses it.
  if (!shape || hours > 23 || minutes > 59 || secs > 59 || text[0] == ' ' || text[0] == '-' || text[0] == '+') return false;
  // To the fraction of a second: a countdown is watched to the second.
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  // The whole second and its fraction come from one reading of the clock. Two readings could fall
  // on either side of a second's change and put the result a second out.
  const time_t now = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
  const double fraction = std::chrono::duration<double>(sinceEpoch).count() - static_cast<double>(now);
  struct tm local;
  localtime_r(&now, &local);
  const int since = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // For "21:30", at is 77400. At 21:29:50.25 since is 77390, which gives 77400 - 77390 - 0.25 =
  // 9.75 seconds. At 21:30:01.25 the difference is -1.25, and adding 86400 gives 86398.75. Within
  // the named second itself the difference is 0 less the fraction, which max raises to 0.
  const int at = hours * 3600 + minutes * 60 + secs;
  *seconds = at >= since ? std::max(0.0, at - since - fraction) : at - since - fraction + 24 * 3600;
  return true;
}

// DIR,SPEED: degrees from -360 to 360 and metres a second from 0 to 100.
bool ParseWind(const std::string& text, double* direction, double* speed) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  // ParseDecimal takes no sign, so a minus is removed here and put back after the read: "-90,5" is
  // read as 90 and 5, then the direction becomes -90. A second minus is still there for
  // ParseDecimal to refuse.
  std::string degrees = text.substr(0, comma);
  const bool negative = !degrees.empty() && degrees[0] == '-';
  if (negative) degrees.erase(0, 1);
  if (!ParseDecimal(degrees, 0, 360, direction) || !ParseDecimal(text.substr(comma + 1), 0, 100, speed)) return false;
  if (negative) *direction = -*direction;
  return true;
}

// stat follows symbolic links, so a link to a folder counts as one. An empty path names nothing
// and gives false.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What an option takes, and so how its value is read.
enum class Kind {
  Help,      // --help: the usage, then nothing runs
  Version,   // --version
  Flag,      // no value
  Whole,     // a whole number in min..max
  Decimal,   // a decimal number in min..max
  Size,      // WxH
  WindowId,  // an X window id
  Folder,    // a folder that exists
  Path,      // any non-empty file or folder name
  ShowTime,  // seconds of show time in min..max, or a local clock time HH:MM[:SS]
  Shells,    // classic, grand or a list of catalogue kinds
  Wind,      // DIR,SPEED
};

// An option's value once read.
struct Value {
  long long whole = 0;
  // Shared by three kinds: the number of a Decimal, the seconds of a ShowTime and the speed of a
  // Wind.
  double number = 0;
  int width = 0, height = 0;
  unsigned long id = 0;
  // The argument as given, filled for every kind that takes a value; the Folder and Path rows take
  // their result from here.
  std::string text;
  ShellSet shells;
  double direction = 0;
  bool clock = false;  // a show time given as a clock time
};

// The kind decides which columns must be filled. A row that takes a value needs `needs`, and also
// `expected` unless ReadValue words that kind's errors itself (Folder, Path, Shells). Only Help
// and Version may leave `set` null, because the parser returns before calling it.
struct OptionRow {
  const char* name;
  const char* argument;  // in the usage; null for none
  Kind kind;
  long double min, max;  // Whole and Decimal: wide enough for every long exactly
  const char* needs;     // what a missing value is: "--frames needs a number of frames"
  const char* expected;  // what a wrong one should be: "--frames needs a whole number of frames, not ..."
  void (*set)(Options* options, const Value& value);
  const char* help;      // the usage's text; a newline continues it on the next line
};

// The seed's limit is UINT_MAX, but its error text spells the number out; where unsigned has
// another size the build stops instead of printing a wrong range.
static_assert(UINT_MAX == 4294967295u, "the seed's range in its message");

// The command line: the parser and the usage are both made from this table.
const OptionRow kOptions[] = {
    {"--headless", nullptr, Kind::Flag, 0, 0, nullptr, nullptr,
     [](Options* o, const Value&) { o->headless = o->fixedStep = true; },
     "no window; offscreen rendering; implies --fixed-step"},
    {"--frames", "N", Kind::Whole, 0, LONG_MAX, "a number of frames", "a whole number of frames",
     [](Options* o, const Value& v) { o->frames = static_cast<long>(v.whole); }, "stop after N timer frames"},
    {"--fixed-step", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->fixedStep = true; },
     "virtual clock: exactly one animation interval per frame"},
    {"--seed", "N", Kind::Whole, 0, UINT_MAX, "a number", "a whole number from 0 to 4294967295",
     [](Options* o, const Value& v) { o->seed = static_cast<unsigned>(v.whole); },
     "seed the random generator with N (default: the clock)"},
    {"--scale", "K", Kind::Whole, 1, 16, "a scale", "a whole number from 1 to 16",
     [](Options* o, const Value& v) { o->scale = static_cast<int>(v.whole); }, "surface pixels per point"},
    {"--quality", "K", Kind::Decimal, 0.25L, 1, "a quality", "a number from 0.25 to 1",
     [](Options* o, const Value& v) { o->quality = v.number; },
     "draw the 3D scene in K of the pixels a side, scaled up under the\noverlay (default: 1, lowered in a screensaver's window while\nframes miss their interval; 1 pins the full picture)"},
    {"--fullscreen", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->fullscreen = true; },
     nullptr},
    {"--resources", "DIR", Kind::Folder, 0, 0, "a folder", nullptr,
     [](Options* o, const Value& v) { o->resources = v.text; }, "folder of the images and sounds"},
    {"--script", "FILE", Kind::Path, 0, 0, "a file name", nullptr,
     [](Options* o, const Value& v) { o->script = v.text; }, "scripted input"},
    {"--trace", "FILE", Kind::Path, 0, 0, "a file name, or - for standard output", nullptr,
     [](Options* o, const Value& v) { o->trace = v.text; }, "one JSON object per frame; \"-\" is standard output"},
    {"--screenshot", "FILE", Kind::Path, 0, 0, "a file name", nullptr,
     [](Options* o, const Value& v) { o->screenshot = v.text; }, "write the last frame as PNG"},
    {"--record", "DIR", Kind::Path, 0, 0, "a folder", nullptr, [](Options* o, const Value& v) { o->record = v.text; },
     "write every frame as DIR/frame-NNNNNN.png"},
    {"--size", "WxH", Kind::Size, 0, 0, "a size", "WxH, two whole numbers from 1 to 16384",
     [](Options* o, const Value& v) {
       o->width = v.width;
       o->height = v.height;
     },
     "surface size in pixels (window or headless); overrides --scale"},
    {"--video", "FILE", Kind::Path, 0, 0, "a file name", nullptr, [](Options* o, const Value& v) { o->video = v.text; },
     "headless only: write the show as .mp4, .webm, .mkv or .gif\n(needs --frames)"},
    // The replay then sees the very frames the user saw.
    {"--save-script", "FILE", Kind::Path, 0, 0, "a file name", nullptr,
     [](Options* o, const Value& v) {
       o->saveScript = v.text;
       o->fixedStep = true;
     },
     "window runs: write the user's input as a script (with its\nseed) on exit"},
    {"--screensaver", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->screensaver = true; },
     "screensaver mode in an ordinary window"},
    {"--root", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->root = true; },
     "screensaver mode in the (virtual) root window"},
    {"--window-id", "ID", Kind::WindowId, 0, 0, "a window id", "an X window id, decimal or 0x hex",
     [](Options* o, const Value& v) { o->windowId = v.id; },
     "screensaver mode in an existing X window (decimal or 0x hex);\nXSCREENSAVER_WINDOW in the environment does the same"},
    {"--sound", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->sound = true; },
     "screensaver mode: sound on (it is off there by default);\nheadless: play through the sound device (none is opened\nby default)"},
    {"--launch-rate", "N", Kind::Decimal, 0, 3600, "a number of launches a minute", "launches a minute from 0 to 3600",
     [](Options* o, const Value& v) { o->launchRate = v.number; }, "automatic launches per minute on average"},
    {"--volume", "V", Kind::Decimal, 0, 1, "a volume", "a number from 0 to 1",
     [](Options* o, const Value& v) { o->volume = static_cast<float>(v.number); }, "master volume 0..1"},
    {"--lit-sky", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->litSky = true; },
     "bursts light the backdrop in their colour (off by default)"},
    {"--sound-delay", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->soundDelay = true; },
     "a burst is heard after its light, later the farther it is (off by default)"},
    {"--finale-at", "S", Kind::ShowTime, 0, 1e7, "a show time in seconds",
     "a number of seconds from 0 to 10000000 or a clock time HH:MM[:SS]",
     [](Options* o, const Value& v) {
       // finaleAt gets the seconds in both forms. For a clock time they count from the moment of
       // parsing, so the instant itself is kept too, as the present absolute time plus that wait.
       o->finaleAt = v.number;
       if (v.clock) o->finaleClock = Platform::AbsoluteTimeGetCurrent() + v.number;
     },
     "a finale at show time S seconds (or at a local clock time\nHH:MM[:SS]), then the run ends once the sky is empty"},
    {"--shells", "SET", Kind::Shells, 0, 0, "a set of shells", nullptr,
     [](Options* o, const Value& v) { o->shells = v.shells; },
     "classic (default: the phone show's five kinds), grand (the whole\ncatalogue, weighted as a real show), or a comma list of kinds"},
    {"--wind", "DIR,SPEED", Kind::Wind, 0, 0, "a wind",
     "DIR,SPEED: degrees from -360 to 360, then metres a second from 0 to 100",
     [](Options* o, const Value& v) {
       // A wind fills two fields of Value: the degrees arrive in direction and the speed in
       // number.
       o->windDegrees = static_cast<float>(v.direction);
       o->windSpeed = static_cast<float>(v.number);
     },
     "the wind that carries smoke: degrees from the camera's right,\nmetres a second"},
    {"--show", "FILE", Kind::Path, 0, 0, "a show file", nullptr, [](Options* o, const Value& v) { o->show = v.text; },
     "play a show file (format below); taps still launch"},
    {"--save-show", "FILE", Kind::Path, 0, 0, "a file name", nullptr,
     [](Options* o, const Value& v) { o->saveShow = v.text; }, "write what was launched as a show file on exit"},
    {"--music", "FILE", Kind::Path, 0, 0, "a sound file", nullptr, [](Options* o, const Value& v) { o->music = v.text; },
     "plan a show to this track (any format FFmpeg reads) and play it"},
    {"--calm", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->calm = true; },
     "no flashes, no strobes, a slower pace and quiet fireworks (no bangs)"},
    {"--controls", nullptr, Kind::Flag, 0, 0, nullptr, nullptr, [](Options* o, const Value&) { o->controls = true; },
     "a video keeps the help picture and the button bar"},
    {"--help", nullptr, Kind::Help, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"--version", nullptr, Kind::Version, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// Names must match in full; there are no abbreviations. "-h" has no row of its own and borrows
// that of --help, so it does not appear in the usage.
const OptionRow* FindOption(const std::string& name) {
  if (name == "-h") return FindOption("--help");
  for (const OptionRow& row : kOptions)
    if (name == row.name) return &row;
  return nullptr;
}

// Reads `text` as `row`'s value; false with the one-line reason.
bool ReadValue(const OptionRow& row, const std::string& text, Value* value, std::string* error) {
  // Stays true for kinds that cannot fail or that return with their own message; a false one falls
  // through to the shared message built from the row's `expected`.
  bool ok = true;
  switch (row.kind) {
    case Kind::Whole: ok = ParseWhole(text, static_cast<long long>(row.min), static_cast<long long>(row.max), &value->whole); break;
    case Kind::Decimal: ok = ParseDecimal(text, static_cast<double>(row.min), static_cast<double>(row.max), &value->number); break;
    case Kind::ShowTime:
      // A colon alone decides the form: "90" is ninety seconds of show time and "21:30" a time of
      // day. The row's min and max bound only the first.
      value->clock = text.find(':') != std::string::npos;
      ok = value->clock
               ? ParseClockTime(text, &value->number)
               : ParseDecimal(text, static_cast<double>(row.min), static_cast<double>(row.max), &value->number);
      break;
    case Kind::Size: ok = ParseSize(text, &value->width, &value->height); break;
    case Kind::WindowId: ok = ParseWindowId(text, &value->id); break;
    case Kind::Folder:
      if (!IsDirectory(text)) {
        *error = std::string(row.name) + ": no such folder: " + text;
        return false;
      }
      break;
    case Kind::Path:
      // An empty name comes from "--trace=" or an empty argument and gets the same message as a
      // missing value. Whether the file exists is not looked at here.
      if (text.empty()) {
        *error = std::string(row.name) + " needs " + row.needs;
        return false;
      }
      break;
    case Kind::Shells:
      // ParseShellSet leaves its reason in *error. The new message is built in full, with that
      // reason in brackets at its end, before it replaces the old text.
      if (!ParseShellSet(text, &value->shells, error)) {
        std::string kinds;
        for (const ShellKind& kind : ShellKinds()) kinds += std::string(kinds.empty() ? "" : " ") + kind.name;
        *error = std::string(row.name) + " needs classic, grand or kinds from: " + kinds + " (" + *error + ")";
        return false;
      }
      break;
    case Kind::Wind: ok = ParseWind(text, &value->direction, &value->number); break;
    // The parser does not call this function for these three; they are listed so that the switch
    // names every kind.
    case Kind::Help:
    case Kind::Version:
    case Kind::Flag: break;
  }
  if (!ok) {
    *error = std::string(row.name) + " needs " + row.expected + ", not \"" + text + "\"";
    return false;
  }
  value->text = text;
  return true;
}

// The options that only make sense together.
bool CheckOutputs(const Options& options, std::string* error) {
  // The first rule broken is the one reported, so the order matters: a video without --headless
  // hears of that before its length. --frames 0 is refused even with a finale or music, while a
  // negative count, which the option's range keeps from being typed, stands for no count and needs
  // one of those two to end the show.
  if (!options.video.empty() && !options.headless)
    *error = "--video renders offscreen: add --headless";
  else if (!options.video.empty() && (options.frames == 0 || (options.frames < 0 && !options.finaleAt && options.music.empty())))
    *error = "--video needs --frames N (1 or more) or --finale-at S to know the video's length (60 frames a second)";
  else if (!options.video.empty() && !IsVideoFileName(options.video))
    *error = "--video: " + options.video + " is not a " + VideoFileKinds() + " file";
  else if (!options.saveScript.empty() && options.headless)
    *error = "--save-script records a window run's input: leave out --headless";
  else
    return true;
  return false;
}

std::string MakeUsage() {
  // The column where help text begins, on a row's first line and on its continuation lines alike.
  constexpr size_t kHelpColumn = 23;
  std::string usage = "usage: vespera [options]\n";
  for (const OptionRow& row : kOptions) {
    if (row.kind == Kind::Version) continue;  // shares the help's line
    std::string line = "  " + std::string(row.name);
    if (row.kind == Kind::Help) line += ", --version";
    if (row.argument) line += std::string(" ") + row.argument;
    if (row.help) {
      // resize cuts as well as pads, so a name with its argument must stay shorter than the
      // column. "  --save-script FILE" takes 20 of the 23 characters and gets three spaces; a
      // longer entry would lose its end.
      line.resize(kHelpColumn, ' ');
      for (const char* c = row.help; *c; ++c) line += *c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, *c);
    }
    usage += line + "\n";
  }
  return usage;
}

}  // namespace

bool ParseWindowId(const std::string& text, unsigned long* id) {
  // More than two characters are required, so a bare "0x" is taken as decimal and then refused for
  // its x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // Checking each character first keeps out the spaces and signs that strtoull would accept; it
  // would read "-1" as a huge positive number.
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return false;
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  // Zero is refused because a windowId of 0 means that no window was chosen. "0x1a00003" gives
  // 27262979. A refusal leaves *id as it was, which ApplyScreensaverTarget relies on when it
  // carries on with --root.
  if (errno != 0 || value == 0 || value > 0xffffffffULL) return false;  // X ids are 32-bit
  *id = static_cast<unsigned long>(value);
  return true;
}

// The text is built at the first call and kept in a static, so the returned pointer stays valid
// for later use; the caller must not free it.
const char* UsageText() {
  static const std::string usage = MakeUsage();
  return usage.c_str();
}

// Setters run as the arguments are read, so a repeated option takes its last value, and on Error
// the options before the bad one are already set. --help and --version return at once, so nothing
// after them is checked.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string text;
    bool inlineValue = false;
    // The first equals sign splits the argument, so a value may hold more of them:
    // "--trace=a=b.txt" names the file a=b.txt.
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      text = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      inlineValue = true;
    }
    const OptionRow* row = FindOption(arg);
    if (row == nullptr) {
      *error = "unknown option: " + arg;
      return CommandLineResult::Error;
    }
    if (row->kind == Kind::Help) return CommandLineResult::Help;
    if (row->kind == Kind::Version) return CommandLineResult::Version;
    if (row->kind == Kind::Flag && inlineValue) {
      *error = arg + " takes no value";
      return CommandLineResult::Error;
    }
    // The next argument is taken as the value whatever it looks like, which lets "--wind -90,5"
    // and "--trace -" work. It also means that "--frames --headless" is reported as a bad number
    // of frames.
    if (row->kind != Kind::Flag && !inlineValue) {
      if (i + 1 >= argc) {
        *error = arg + " needs " + row->needs;
        return CommandLineResult::Error;
      }
      text = argv[++i];
    }
    // Made anew for each option, so no field carries over from the one before; a flag's setter
    // gets it with its defaults.
    Value value;
    if (row->kind != Kind::Flag && !ReadValue(*row, text, &value, error)) return CommandLineResult::Error;
    row->set(options, value);
  }
  // Checked only after the last argument, so --video may come before or after the --headless it
  // needs.
  return CheckOutputs(*options, error) ? CommandLineResult::Run : CommandLineResult::Error;
}

// The order of the tests carries the work. Null is ruled out before the value is used as text, and
// a window from the command line or a headless run skips the look-up. ParseWindowId then stores
// the id as a side effect, so a good value makes the condition false and goes on below with
// windowId set.
bool ApplyScreensaverTarget(const char* xscreensaverWindow, Options* options, std::string* error) {
  // With --root the daemon's window is the virtual root; a value that names no window
  // leaves the virtual root to be found on the display.
  if (xscreensaverWindow != nullptr && options->windowId == 0 && !options->headless &&
      !ParseWindowId(xscreensaverWindow, &options->windowId) && !options->root) {
    *error = std::string("XSCREENSAVER_WINDOW is not an X window id: \"") + xscreensaverWindow + "\"";
    return false;
  }
  // With no target at all the screensaver flag stays as it was, so a plain --screensaver still
  // holds.
  if (!options->root && options->windowId == 0) return true;
  // A headless run skips the environment's window above, so a target found here was named on the
  // command line, and the message can name the option to blame. When both were given, --root is
  // the one named.
  if (options->headless) {
    *error = std::string(options->root ? "--root" : "--window-id") + " draws into a window: not with --headless";
    return false;
  }
  options->screensaver = true;
  return true;
}

}  // namespace Harness
