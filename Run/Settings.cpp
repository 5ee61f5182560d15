#include "Run/Settings.h"

#include "Classes/ShellCatalogue.h"
#include "Run/Options.h"
#include "Run/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Harness {
namespace {

// Larger than any file we write by far; a bigger one is not ours.
constexpr size_t kMaxSettingsBytes = 4096;

bool IsTimeOfDay(int hour) { return hour == 7 || hour == 9 || hour == 12; }

// A set this version reads, or a list of kinds another version may know: lower-case
// names with dashes, separated by commas. The show plays the classic set for one it
// does not know, and the file keeps it until the user picks another.
bool IsShellSet(const std::string& text) {
  ShellSet set;
  std::string unused;
  if (ParseShellSet(text, &set, &unused)) return true;
  if (text.empty() || text.size() > 256 || text.front() == ',' || text.back() == ',' ||
      text.find(",,") != std::string::npos)
    return false;
  return text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-,") == std::string::npos;
}

// One remembered field: a flag written as on/off, a number from a few allowed ones, a
// word that passes its check, or a fraction from 0 to 1. A new setting is a field in
// Settings and one line here.
struct Key {
  const char* name;
  bool Settings::*flag;
  int Settings::*number;
  bool (*allowed)(int);
  std::string Settings::*word = nullptr;
  bool (*allowedWord)(const std::string&) = nullptr;
  float Settings::*fraction = nullptr;
};
const Key kKeys[] = {
    {"sound", &Settings::soundOn, nullptr, nullptr},
    {"camera-lock", &Settings::lockCamera, nullptr, nullptr},
    {"time-of-day", nullptr, &Settings::timeOfDay, IsTimeOfDay},
    {"lit-sky", &Settings::litSky, nullptr, nullptr},
    {"shells", nullptr, nullptr, nullptr, &Settings::shells, IsShellSet},
    {"calm", &Settings::calm, nullptr, nullptr},
    {"volume", nullptr, nullptr, nullptr, nullptr, nullptr, &Settings::volume},
};

const Key* FindKey(const std::string& name) {
  for (const Key& key : kKeys)
    if (name == key.name) return &key;
  return nullptr;
}

std::string Trimmed(const std::string& text) {
  const char* space = " \t\r";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A short printable piece of the file, fit to quote in a one-line message; else "".
std::string Quotable(const std::string& text) {
  if (text.empty() || text.size() > 32) return "";
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7e) return "";
  return " \"" + text + "\"";
}

// A fraction from 0 to 1 written as a decimal number ("0.5", "1", ".25"); nothing else.
bool ParseFraction(const std::string& value, float* fraction) {
  if (value.empty() || value.size() > 16 || value.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  if (end != value.c_str() + value.size() || !(number >= 0 && number <= 1)) return false;
  *fraction = static_cast<float>(number);
  return true;
}

// A fraction as the shortest text that reads back to it.
std::string FormatFraction(float fraction) {
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, fraction);
    if (std::strtof(text, nullptr) == fraction) break;
  }
  return text;
}

bool ParseValue(const Key& key, const std::string& value, Settings* settings) {
  if (key.fraction != nullptr) return ParseFraction(value, &(settings->*key.fraction));
  if (key.word != nullptr) {
    if (!key.allowedWord(value)) return false;
    settings->*key.word = value;
    return true;
  }
  if (key.flag != nullptr) {
    if (value != "on" && value != "off") return false;
    settings->*key.flag = value == "on";
    return true;
  }
  if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  const int number = std::atoi(value.c_str());
  if (!key.allowed(number)) return false;
  settings->*key.number = number;
  return true;
}

// What another version could have written as a key: short, lower case, digits and dashes.
bool IsKeyName(const std::string& name) {
  return !name.empty() && name.size() <= 32 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
}

// One line of the file; "" when it is good, else why not.
std::string ParseLine(const std::string& raw, Settings* settings) {
  const std::string line = Trimmed(raw);
  if (line.empty() || line[0] == '#') return "";
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return "no key=value";
  const std::string name = Trimmed(line.substr(0, equals)), value = Trimmed(line.substr(equals + 1));
  const Key* key = FindKey(name);
  if (key == nullptr && !IsKeyName(name)) return "bad key" + Quotable(name);
  if (key == nullptr) {
    settings->otherKeys.push_back(name + "=" + value);
    return "";
  }
  if (!ParseValue(*key, value, settings)) return "bad value" + Quotable(value) + " for " + key->name;
  return "";
}

// Creates the folders of `path` that are missing, private to the user as a config home should be.
void MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);  // failures show when the file is written
}

// The whole of a regular file of at most kMaxSettingsBytes; false with the reason otherwise.
bool ReadSmallFile(int fd, std::string* text, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  char buffer[kMaxSettingsBytes + 1];
  size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t n = read(fd, buffer + size, sizeof buffer - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  if (size > kMaxSettingsBytes) {
    *error = "too large";
    return false;
  }
  text->assign(buffer, size);
  return true;
}

}  // namespace

bool Settings::operator==(const Settings& other) const {
  for (const Key& key : kKeys) {
    if (key.flag != nullptr && this->*key.flag != other.*key.flag) return false;
    if (key.number != nullptr && this->*key.number != other.*key.number) return false;
    if (key.word != nullptr && this->*key.word != other.*key.word) return false;
    if (key.fraction != nullptr && this->*key.fraction != other.*key.fraction) return false;
  }
  return otherKeys == other.otherKeys;
}

bool UsesSettings(const Options& options) {
  // Video export is headless.
  return !options.headless && options.script.empty() && !options.screensaver;
}

std::string SettingsPath() {
  // The XDG base-directory rules count only absolute paths.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/') return std::string(configHome) + "/vespera/settings";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/vespera/settings";
  return "";
}

std::string FormatSettings(const Settings& settings) {
  std::string text;
  for (const Key& key : kKeys) {
    const std::string value = key.fraction != nullptr ? FormatFraction(settings.*key.fraction)
                              : key.word != nullptr   ? settings.*key.word
                              : key.flag != nullptr   ? (settings.*key.flag ? "on" : "off")
                                                      : std::to_string(settings.*key.number);
    text += std::string(key.name) + "=" + value + "\n";
  }
  for (const std::string& line : settings.otherKeys) text += line + "\n";
  return text;
}

bool ParseSettings(const std::string& text, Settings* settings, std::string* error) {
  if (text.find('\0') != std::string::npos) {
    *error = "not a text file";
    return false;
  }
  Settings parsed = *settings;
  parsed.otherKeys.clear();
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string problem = ParseLine(text.substr(start, end - start), &parsed);
    if (!problem.empty()) {
      *error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
    start = end + 1;
  }
  *settings = parsed;
  return true;
}

Settings LoadSettings(const std::string& path, std::string* notice) {
  notice->clear();
  Settings settings;
  if (path.empty()) return settings;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) *notice = "vespera: settings " + path + " ignored: " + std::strerror(errno);
    return settings;
  }
  std::string text, error;
  const bool read = ReadSmallFile(fd, &text, &error);
  close(fd);
  if (read) ParseSettings(text, &settings, &error);
  if (!error.empty()) *notice = "vespera: settings " + path + " ignored: " + error;
  return settings;
}

bool SaveSettings(const std::string& path, const Settings& settings, std::string* error) {
  if (path.empty()) {
    *error = "no home folder to keep settings in";
    return false;
  }
  MakeParentFolders(path);
  const std::string text = FormatSettings(settings);
  return OutputFile::WriteWhole(path, text.data(), text.size(), error);
}

}  // namespace Harness
