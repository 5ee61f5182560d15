/*
 * Runs the program through the shell, captures its exit status and output, and picks values out of
 * its trace by text search. VesperaAt builds a command line and Command runs it; TraceOf first
 * writes a script file, then returns the run's standard output as lines. Number and Flag read the
 * part of a line before its fireworks, while Fireworks and Sounds cut arrays into objects whose
 * fields FireworkNumber reads. There is no full JSON parser, so a value must directly follow its
 * quoted key and colon.
 */
#include "ProgramRunner.h"

#include <dirent.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

// The process id keeps test processes running side by side off each other's files. Within one
// process the same name gives the same path, so repeated uses need distinct names.
std::string UniqueOutputPath(const std::string& name) {
  return std::string(VESPERA_TEST_OUTPUT) + "/" + std::to_string(getpid()) + "-" + name;
}

// A decoding failure marks the test as failed but does not stop it, so callers still receive an
// image and should check its size before indexing.
Platform::Image Screenshot(const std::string& path) {
  Platform::Image image;
  std::string error;
  EXPECT_TRUE(Platform::DecodePNGFile(path, &image, &error)) << error;
  return image;
}

// Four bytes per pixel, rows from y = 0: in an image 320 wide, (5, 2) starts at byte 2580.
// Coordinates are not checked, and the pointer lasts only as long as the image's pixels.
const uint8_t* At(const Platform::Image& image, int x, int y) { return &image.pixels[(y * image.width + x) * 4]; }

// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier content. The stream closes on return, so a program started afterwards finds
// the complete file.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

#if defined(__SANITIZE_ADDRESS__)
// At exit SDL unloads the GL driver with allocations of the driver's own still held,
// which the leak checker then reports from an unknown module. Our own code's leaks
// are checked in-process, where the driver stays loaded.
const std::string kSanitizerEnvironment = "ASAN_OPTIONS=detect_leaks=0 ";
#else
const std::string kSanitizerEnvironment;
#endif

// A variable that is set but empty counts as unset.
std::string ProgramUnderTest() {
  const char* other = std::getenv("VESPERA_TEST_PROGRAM");
  return other != nullptr && *other != '\0' ? other : VESPERA_BINARY;
}

// Sorted because readdir promises no order. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ProgramRun Command(const std::string& command) {
  static int runs = 0;
  const std::string stem = UniqueOutputPath("run-" + std::to_string(++runs));
  const std::string out = stem + ".out", err = stem + ".err";
  // The parentheses make the redirections cover the whole command even if it chains several. Input
  // from /dev/null keeps a program that reads it from waiting on a terminal.
  const int raw = std::system(("(" + command + ") >" + out + " 2>" + err + " </dev/null").c_str());
  ProgramRun run;
  // -1 means the shell did not exit normally or could not be started; a command it cannot find
  // gives 127.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

ProgramRun Vespera(const std::string& args, const std::string& env) { return VesperaAt(ProgramUnderTest(), args, env); }

// The caller's env follows the defaults, so its assignment to the same variable wins. The shell
// splits args into words, so arguments with spaces need their own quotes.
ProgramRun VesperaAt(const std::string& binary, const std::string& args, const std::string& env) {
  // OpenAL Soft's silent device, so that runs hear (and trace) the same on every machine.
  return Command(kSanitizerEnvironment + "ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} " + env + " " + binary + " " + args);
}

// Only standard output is returned, where "--trace -" sends the trace; a run that fails early
// shows up as missing lines.
std::vector<std::string> TraceOf(const std::string& script, long frames, unsigned seed, const std::string& extraArgs) {
  static int scripts = 0;
  const std::string path = UniqueOutputPath("script-" + std::to_string(++scripts) + ".txt");
  WriteFile(path, script);
  const ProgramRun run = Vespera("--headless --seed " + std::to_string(seed) + " --frames " + std::to_string(frames) +
                                 " --script " + path + " --trace - " + extraArgs);
  return LinesOf(run.out);
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// The text after "key": within [from, to).
size_t ValueAt(const std::string& text, const char* key, size_t to) {
  // Quotes and colon keep a key from matching inside a longer one. For "time" in {"time":1.5} the
  // match is at 1, the needle has 7 characters, and the result is 8, the start of 1.5.
  const std::string needle = std::string("\"") + key + "\":";
  const size_t at = text.find(needle);
  return at == std::string::npos || at >= to ? std::string::npos : at + needle.size();
}

}  // namespace

// Stops before the fireworks so that a key of the same name inside one is not taken for the
// frame's. A missing key gives NAN, which equals nothing.
double Number(const std::string& line, const char* key) {
  const size_t at = ValueAt(line, key, line.find("\"fireworks\""));
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at, nullptr);
}

// A missing key and a false value both give false.
bool Flag(const std::string& line, const char* key) {
  const size_t at = ValueAt(line, key, line.find("\"fireworks\""));
  return at != std::string::npos && line.compare(at, 4, "true") == 0;
}

namespace {

std::vector<std::string> Objects(const std::string& line, const char* arrayKey) {
  std::vector<std::string> objects;
  size_t at = ValueAt(line, arrayKey, line.size());
  if (at == std::string::npos || line[at] != '[') return objects;
  ++at;
  while (at < line.size() && line[at] == '{') {
    // Depth counts braces and brackets together: in {"origin":[1,2,3]} it rises to 2, and the
    // object ends where it returns to 0. String values must therefore hold no unbalanced ones.
    int depth = 0;
    size_t end = at;
    for (; end < line.size(); ++end) {
      if (line[end] == '{' || line[end] == '[') ++depth;
      if (line[end] == '}' || line[end] == ']') --depth;
      if (depth == 0) break;
    }
    objects.push_back(line.substr(at, end - at + 1));
    at = end + 1;
    if (at < line.size() && line[at] == ',') ++at;
  }
  return objects;
}

}  // namespace

std::vector<std::string> Fireworks(const std::string& line) { return Objects(line, "fireworks"); }

double FireworkNumber(const std::string& firework, const char* key) {
  const size_t at = ValueAt(firework, key, firework.size());
  return at == std::string::npos ? NAN : std::strtod(firework.c_str() + at, nullptr);
}

// Merges all lines by slot: the two calibre flags accumulate, so both can end up true, while
// effect keeps the last one seen.
std::map<int, SlotFirework> FireworksBySlot(const std::vector<std::string>& trace) {
  std::map<int, SlotFirework> slots;
  const std::string effect = "\"effect\":\"";
  for (const std::string& line : trace)
    for (const std::string& firework : Fireworks(line)) {
      SlotFirework& slot = slots[static_cast<int>(FireworkNumber(firework, "slot"))];
      (std::isnan(FireworkNumber(firework, "calibre")) ? slot.noCalibre : slot.calibre) = true;
      const size_t at = firework.find(effect);
      if (at == std::string::npos) continue;
      const size_t start = at + effect.size();
      slot.effect = firework.substr(start, firework.find('"', start) - start);
    }
  return slots;
}

std::vector<double> Origin(const std::string& firework) {
  std::vector<double> xyz;
  size_t at = ValueAt(firework, "origin", firework.size());
  if (at == std::string::npos) return xyz;
  // Steps over the opening bracket; each later end + 1 steps over the separator. The array must
  // hold three numbers.
  const char* p = firework.c_str() + at + 1;
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    xyz.push_back(std::strtod(p, &end));
    p = end + 1;
  }
  return xyz;
}

// Each sound becomes slot, level and pitch in that order, with NAN for a field that is absent.
std::vector<std::vector<double>> Sounds(const std::string& line) {
  std::vector<std::vector<double>> sounds;
  for (const std::string& s : Objects(line, "sounds"))
    sounds.push_back({FireworkNumber(s, "slot"), FireworkNumber(s, "level"), FireworkNumber(s, "pitch")});
  return sounds;
}
