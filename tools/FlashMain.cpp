// vespera_flashes: general and red flashes a second in a record's folder or a video, and
// whether any second has more than three of either. Status 0 pass, 1 fail, 2 nothing analysed
// (bad usage, unreadable input).
#include "tools/FlashAnalysis.h"
#include "tools/FlashInput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Filled in by the argument loop in main. An empty string means that input was not given, and fps
// 0 means no rate was asked for; SetFps accepts nothing at or below 0, so a given rate cannot be
// mistaken for none.
struct Options {
  std::string record, video, path;
  double fps = 0;
  bool json = false, help = false;
};

// One row an option: the parser and the usage both come from it.
struct Option {
  const char* name;
  const char* argument;  // null: a switch
  const char* help;
  // Stores the value in Options; false rejects it and ends the run with the usage text.
  bool (*set)(Options*, const char* value);
};

// Takes the whole word or nothing: "29.97" passes, "30x" fails because end stops at the x, and
// "0", "inf" and "nan" fail the range checks. errno is cleared first because strtod sets it on
// overflow but never resets it.
bool SetFps(Options* o, const char* value) {
  char* end = nullptr;
  errno = 0;
  o->fps = std::strtod(value, &end);
  return errno == 0 && end != value && *end == '\0' && std::isfinite(o->fps) && o->fps > 0 && o->fps <= 1000;
}

// The lambdas end in true whatever they are given, so SetFps is the only setter that can refuse.
// That is why main's message for a refused value can speak of a frame rate.
const Option kOptions[] = {
    {"--record", "DIR", "a folder of frame-NNNNNN.png as vespera --record writes (60 fps)",
     [](Options* o, const char* v) { return o->record = v, true; }},
    {"--video", "FILE", "a video of any kind FFmpeg reads (at the rate its stream gives)",
     [](Options* o, const char* v) { return o->video = v, true; }},
    {"--fps", "N", "pictures a second, over the record's 60 or the video's own (0 < N <= 1000)", SetFps},
    {"--json", nullptr, "one JSON object instead of the lines", [](Options* o, const char*) { return o->json = true; }},
    {"--help", nullptr, "this text", [](Options* o, const char*) { return o->help = true; }},
};

std::string Usage() {
  std::string text =
      "usage: vespera_flashes [options] (--record DIR | --video FILE | PATH)\n"
      "Counts general and red flashes in each second (WCAG 2.3.1: more than three in any second fails).\n"
      "A PATH that is a folder is read as a record, anything else as a video.\n";
  for (const Option& option : kOptions) {
    std::string left = std::string("  ") + option.name + (option.argument ? std::string(" ") + option.argument : "");
    // Pads the left column to 17 characters, or by one space if an entry is longer, so the help
    // text never touches it. "  --record DIR" is 14 long and gets three spaces.
    left.resize(std::max<size_t>(left.size() + 1, 17), ' ');
    text += left + option.help + "\n";
  }
  text += "Exit status: 0 every second passes, 1 some second fails, 2 bad usage or unreadable input.\n";
  return text;
}

int BadUsage(const std::string& message) {
  std::fprintf(stderr, "vespera_flashes: %s\n%s", message.c_str(), Usage().c_str());
  return 2;
}

int Unreadable(const std::string& message) {
  std::fprintf(stderr, "vespera_flashes: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.rfind("--", 0) != 0) {
      if (!options.path.empty()) return BadUsage("one input only: " + options.path + " and " + word);
      options.path = word;
      continue;
    }
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (word == o.name) option = &o;
    if (!option) return BadUsage("unknown option " + word);
    const char* value = "";
    if (option->argument) {
      if (i + 1 >= argc) return BadUsage(word + " needs " + option->argument);
      // The next word is taken as the value even if it starts with two dashes.
      value = argv[++i];
    }
    if (!option->set(&options, value)) return BadUsage(word + ": not a frame rate: " + value);
  }
  // Checked after the whole command line is parsed, so an unknown option beside --help still gives
  // status 2.
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  // Each comparison adds 0 or 1, so both no input and two inputs are refused.
  if (!options.path.empty() + !options.record.empty() + !options.video.empty() != 1)
    return BadUsage("give one input: --record DIR, --video FILE or a path");

  std::string error;
  std::unique_ptr<PictureSource> source;
  if (!options.record.empty()) {
    source = PictureSource::OpenFolder(options.record, &error);
  } else if (!options.video.empty()) {
    source = PictureSource::OpenVideo(options.video, &error);
  } else {
    struct stat st;
    // A path that stat cannot reach counts as no folder, which leaves OpenVideo to report the
    // reason.
    const bool folder = stat(options.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    source = folder ? PictureSource::OpenFolder(options.path, &error) : PictureSource::OpenVideo(options.path, &error);
  }
  if (!source) return Unreadable(error);
  // The user's rate wins, then the source's own, then 60 when the source tells none.
  double fps = options.fps > 0 ? options.fps : source->fps() > 0 ? source->fps() : 60;

  Picture picture;
  std::unique_ptr<FlashAnalyser> analyser;
  while (source->next(&picture, &error)) {
    // Created late because the size is known only once the first picture is decoded; next()
    // refuses later pictures of another size.
    if (!analyser) analyser = std::make_unique<FlashAnalyser>(picture.width, picture.height, fps);
    analyser->addFrame(picture.rgb.data(), size_t(picture.width) * 3, 3);
  }
  // next() returns false both at the end and on failure; only the message tells them apart. A
  // failure part way gives status 2 and no report.
  if (!error.empty()) return Unreadable(error);
  if (!analyser) return Unreadable("no pictures to analyse");

  const FlashReport report = analyser->report(source->firstNumber());
  const std::string out = options.json ? FlashJson(report) : FlashText(report);
  std::fputs(out.c_str(), stdout);
  // Output is buffered, so a full disk may show up only here; without the check the status could
  // claim a result nobody received.
  if (std::fflush(stdout) != 0) return Unreadable(std::string("standard output: ") + std::strerror(errno));
  return report.pass ? 0 : 1;
}
