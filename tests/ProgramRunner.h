// Runs the real program and reads what it wrote: its status, its output, its trace.
#pragma once

#include "Platform/Image.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;
  std::string err;
  std::string out;
};

// A file name in the tests' output folder that no other test process uses (ctest
// runs tests side by side).
std::string UniqueOutputPath(const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// Environment settings every run of the program needs in this build ("" or
// "NAME=value " words to put before the command).
extern const std::string kSanitizerEnvironment;

// The program the tests run: this build's, or the one named by $VESPERA_TEST_PROGRAM
// (to see a test fail on an older build).
std::string ProgramUnderTest();

// The names in `folder` but "." and "..", sorted; none when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// A shell command line (pipes and lists welcome), its output and status collected; standard
// input is empty.
ProgramRun Command(const std::string& command);

// The program with `args`, through the shell, with `env` prefixed (e.g. "env -u DISPLAY").
ProgramRun Vespera(const std::string& args, const std::string& env = "");
// The same for a copy of the program at `binary`.
ProgramRun VesperaAt(const std::string& binary, const std::string& args, const std::string& env = "");

// A headless run of `frames` timer frames with `script` and a fixed seed; the trace's
// lines, frame 0 first.
std::vector<std::string> TraceOf(const std::string& script, long frames, unsigned seed = 1,
                                 const std::string& extraArgs = "");

// Top-level fields of a trace line (those before its "fireworks").
double Number(const std::string& line, const char* key);
bool Flag(const std::string& line, const char* key);

// The trace line's fireworks, one object text each, and a number field of one.
std::vector<std::string> Fireworks(const std::string& line);
double FireworkNumber(const std::string& firework, const char* key);
// Each slot's firework over a whole trace (one firework a slot): its burst's name once
// it bursts, and whether its lines gave it a calibre (a catalogue shell) or none.
struct SlotFirework {
  std::string effect;
  bool calibre = false, noCalibre = false;
};
std::map<int, SlotFirework> FireworksBySlot(const std::vector<std::string>& trace);
// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text);
// The origin [x, y, z] of a firework object.
std::vector<double> Origin(const std::string& firework);
// The sounds of a trace line: {slot, level, pitch} each.
std::vector<std::vector<double>> Sounds(const std::string& line);

// A screenshot the program wrote; a test failure (and an empty image) when unreadable.
Platform::Image Screenshot(const std::string& path);
// The RGBA of pixel (x, y), top row first.
const uint8_t* At(const Platform::Image& image, int x, int y);
