#include "Run/CommandLine.h"

#include "Run/VideoWriter.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Platform {
namespace {

// Wide enough for an unsigned seed where long has 32 bits (the browser build).
bool ParseWhole(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty() || text[0] == '+' || text[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *value = v;
  return true;
}

// A decimal number in min..max: no sign, no infinity or NaN.
bool ParseDecimal(const std::string& text, double min, double max, double* value) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(v >= min && v <= max)) return false;
  *value = v;
  return true;
}

// WxH, each a whole number from 1 to 16384 (as the script's resize).
bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !ParseWhole(text.substr(0, x), 1, 16384, &w) ||
      !ParseWhole(text.substr(x + 1), 1, 16384, &h))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The options that only make sense together.
bool CheckOutputs(const Options& options, std::string* error) {
  if (!options.video.empty() && !options.headless)
    *error = "--video renders offscreen: add --headless";
  else if (!options.video.empty() && (options.frames == 0 || (options.frames < 0 && !options.finaleAt)))
    *error = "--video needs --frames N (1 or more) or --finale-at S to know the video's length (60 frames a second)";
  else if (!options.video.empty() && !IsVideoFileName(options.video))
    *error = "--video: " + options.video + " is not a " + VideoFileKinds() + " file";
  else if (!options.saveScript.empty() && options.headless)
    *error = "--save-script records a window run's input: leave out --headless";
  else
    return true;
  return false;
}

}  // namespace

bool ParseWindowId(const std::string& text, unsigned long* id) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return false;
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno != 0 || value == 0 || value > 0xffffffffULL) return false;  // X ids are 32-bit
  *id = static_cast<unsigned long>(value);
  return true;
}

const char* UsageText() {
  return "usage: vespera [options]\n"
         "  --headless           no window; offscreen rendering; implies --fixed-step\n"
         "  --frames N           stop after N timer frames\n"
         "  --fixed-step         virtual clock: exactly one animation interval per frame\n"
         "  --seed N             seed the random generator with N (default: the clock)\n"
         "  --scale K            surface pixels per point\n"
         "  --fullscreen\n"
         "  --resources DIR      folder of the images and sounds\n"
         "  --script FILE        scripted input\n"
         "  --trace FILE         one JSON object per frame; \"-\" is standard output\n"
         "  --screenshot FILE    write the last frame as PNG\n"
         "  --record DIR         write every frame as DIR/frame-NNNNNN.png\n"
         "  --size WxH           surface size in pixels (window or headless); overrides --scale\n"
         "  --video FILE         headless only: write the show as .mp4, .webm, .mkv or .gif\n"
         "                       (needs --frames)\n"
         "  --save-script FILE   window runs: write the user's input as a script (with its\n"
         "                       seed) on exit\n"
         "  --screensaver        screensaver mode in an ordinary window\n"
         "  --root               screensaver mode in the X root window\n"
         "  --window-id ID       screensaver mode in an existing X window (decimal or 0x hex);\n"
         "                       XSCREENSAVER_WINDOW in the environment does the same\n"
         "  --sound              screensaver mode: sound on (it is off there by default)\n"
         "  --launch-rate N      automatic launches per minute on average\n"
         "  --volume V           master volume 0..1\n"
         "  --lit-sky            bursts light the backdrop in their colour (off by default)\n"
         "  --sound-delay        a burst is heard after its light, later the farther it is (off by default)\n"
         "  --finale-at S        a finale at show time S seconds, then the run ends once the sky is empty\n"
         "  --help, --version\n";
}

CommandLineResult ParseCommandLine(int argc, const char* const* argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInlineValue = false;
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasInlineValue = true;
    }
    auto takesValue = [&](const char* what) {
      if (hasInlineValue) return true;
      if (i + 1 >= argc) {
        *error = arg + " needs " + what;
        return false;
      }
      value = argv[++i];
      return true;
    };
    auto takesPath = [&](const char* what, std::string* field) {
      if (!takesValue(what)) return false;
      if (value.empty()) {
        *error = arg + " needs " + what;
        return false;
      }
      *field = value;
      return true;
    };
    auto flag = [&]() {
      if (!hasInlineValue) return true;
      *error = arg + " takes no value";
      return false;
    };
    long long number = 0;

    if (arg == "--help" || arg == "-h") return CommandLineResult::Help;
    if (arg == "--version") return CommandLineResult::Version;
    if (arg == "--headless") {
      if (!flag()) return CommandLineResult::Error;
      options->headless = true;
      options->fixedStep = true;
    } else if (arg == "--fixed-step") {
      if (!flag()) return CommandLineResult::Error;
      options->fixedStep = true;
    } else if (arg == "--fullscreen") {
      if (!flag()) return CommandLineResult::Error;
      options->fullscreen = true;
    } else if (arg == "--lit-sky") {
      if (!flag()) return CommandLineResult::Error;
      options->litSky = true;
    } else if (arg == "--sound-delay") {
      if (!flag()) return CommandLineResult::Error;
      options->soundDelay = true;
    } else if (arg == "--finale-at") {
      if (!takesValue("a show time in seconds")) return CommandLineResult::Error;
      double seconds = 0;
      if (!ParseDecimal(value, 0, 1e7, &seconds)) {
        *error = "--finale-at needs a number of seconds from 0 to 10000000, not \"" + value + "\"";
        return CommandLineResult::Error;
      }
      options->finaleAt = seconds;
    } else if (arg == "--frames") {
      if (!takesValue("a number of frames")) return CommandLineResult::Error;
      if (!ParseWhole(value, 0, LONG_MAX, &number)) {
        *error = "--frames needs a whole number of frames, not \"" + value + "\"";
        return CommandLineResult::Error;
      }
      options->frames = static_cast<long>(number);
    } else if (arg == "--seed") {
      if (!takesValue("a number")) return CommandLineResult::Error;
      if (!ParseWhole(value, 0, UINT_MAX, &number)) {
        *error = "--seed needs a whole number from 0 to " + std::to_string(UINT_MAX) + ", not \"" + value + "\"";
        return CommandLineResult::Error;
      }
      options->seed = static_cast<unsigned>(number);
    } else if (arg == "--scale") {
      if (!takesValue("a scale")) return CommandLineResult::Error;
      if (!ParseWhole(value, 1, 16, &number)) {
        *error = "--scale needs a whole number from 1 to 16, not \"" + value + "\"";
        return CommandLineResult::Error;
      }
      options->scale = static_cast<int>(number);
    } else if (arg == "--size") {
      if (!takesValue("a size")) return CommandLineResult::Error;
      if (!ParseSize(value, &options->width, &options->height)) {
        *error = "--size needs WxH, two whole numbers from 1 to 16384, not \"" + value + "\"";
        return CommandLineResult::Error;
      }
    } else if (arg == "--screensaver") {
      if (!flag()) return CommandLineResult::Error;
      options->screensaver = true;
    } else if (arg == "--root") {
      if (!flag()) return CommandLineResult::Error;
      options->root = true;
    } else if (arg == "--window-id") {
      if (!takesValue("a window id")) return CommandLineResult::Error;
      if (!ParseWindowId(value, &options->windowId)) {
        *error = "--window-id needs an X window id, decimal or 0x hex, not \"" + value + "\"";
        return CommandLineResult::Error;
      }
    } else if (arg == "--sound") {
      if (!flag()) return CommandLineResult::Error;
      options->sound = true;
    } else if (arg == "--launch-rate") {
      if (!takesValue("a number of launches a minute")) return CommandLineResult::Error;
      if (!ParseDecimal(value, 0.1, 3600, &options->launchRate)) {
        *error = "--launch-rate needs launches a minute from 0.1 to 3600, not \"" + value + "\"";
        return CommandLineResult::Error;
      }
    } else if (arg == "--volume") {
      double volume = 0;
      if (!takesValue("a volume")) return CommandLineResult::Error;
      if (!ParseDecimal(value, 0, 1, &volume)) {
        *error = "--volume needs a number from 0 to 1, not \"" + value + "\"";
        return CommandLineResult::Error;
      }
      options->volume = static_cast<float>(volume);
    } else if (arg == "--resources") {
      if (!takesValue("a folder")) return CommandLineResult::Error;
      if (!IsDirectory(value)) {
        *error = "--resources: no such folder: " + value;
        return CommandLineResult::Error;
      }
      options->resources = value;
    } else if (arg == "--script") {
      if (!takesPath("a file name", &options->script)) return CommandLineResult::Error;
    } else if (arg == "--trace") {
      if (!takesPath("a file name, or - for standard output", &options->trace)) return CommandLineResult::Error;
    } else if (arg == "--screenshot") {
      if (!takesPath("a file name", &options->screenshot)) return CommandLineResult::Error;
    } else if (arg == "--record") {
      if (!takesPath("a folder", &options->record)) return CommandLineResult::Error;
    } else if (arg == "--video") {
      if (!takesPath("a file name", &options->video)) return CommandLineResult::Error;
    } else if (arg == "--save-script") {
      if (!takesPath("a file name", &options->saveScript)) return CommandLineResult::Error;
      options->fixedStep = true;  // the replay then sees the very frames the user saw
    } else {
      *error = "unknown option: " + arg;
      return CommandLineResult::Error;
    }
  }
  return CheckOutputs(*options, error) ? CommandLineResult::Run : CommandLineResult::Error;
}

bool ApplyScreensaverTarget(const char* xscreensaverWindow, Options* options, std::string* error) {
  if (xscreensaverWindow != nullptr && !options->root && options->windowId == 0 && !options->headless &&
      !ParseWindowId(xscreensaverWindow, &options->windowId)) {
    *error = std::string("XSCREENSAVER_WINDOW is not an X window id: \"") + xscreensaverWindow + "\"";
    return false;
  }
  if (!options->root && options->windowId == 0) return true;
  if (options->headless) {
    *error = std::string(options->root ? "--root" : "--window-id") + " draws into a window: not with --headless";
    return false;
  }
  options->screensaver = true;
  return true;
}

}  // namespace Platform
