// Settings: what a window run remembers for the next one (sound, time of day, camera
// lock, lit sky, the set of shells, calm, the master volume), kept in $XDG_CONFIG_HOME/vespera/settings, else ~/.config/vespera/settings,
// one `key=value` a line.
//
// Reading never fails the run: a missing file gives the defaults silently; a damaged or
// unreadable one gives the defaults and one line saying why. A file may leave keys out
// (they keep their defaults); a key it does not know is kept for writing back, unread;
// every known key must have a valid value.
// Writing replaces the file whole (temporary file beside it, then rename), creating the
// folder when needed. Runs that must repeat exactly (headless, scripted, video,
// screensaver) use neither: see UsesSettings.
#pragma once

#include <string>
#include <vector>

namespace Harness {

struct Options;

struct Settings {
  bool soundOn = true;
  bool lockCamera = false;
  int timeOfDay = 9;  // 7, 9 or 12
  bool litSky = false;
  bool calm = false;
  float volume = 1;  // the master volume, 0..1, as --volume takes it
  std::string shells = "classic";  // classic, grand or a comma list of kinds, as --shells takes it
  // Lines of keys this version does not know (a newer one wrote them): kept as
  // "key=value" and written back after ours.
  std::vector<std::string> otherKeys;

  bool operator==(const Settings& other) const;
  bool operator!=(const Settings& other) const { return !(*this == other); }
};

// True for the runs that read and write the settings: ordinary window runs.
bool UsesSettings(const Options& options);

// The settings file's path from the environment; "" when there is no home to keep it in.
std::string SettingsPath();

// The file's text for `settings`, keys in a fixed order.
std::string FormatSettings(const Settings& settings);

// Reads `text` into `settings`; false with a one-line reason when any line is damaged,
// in which case `settings` is left as it was.
bool ParseSettings(const std::string& text, Settings* settings, std::string* error);

// The settings in the file at `path`, or the defaults; `notice` gets the one line to show
// when the file exists but cannot be used, else "".
Settings LoadSettings(const std::string& path, std::string* notice);

// Writes `settings` to `path`; false with a one-line reason on any failure.
bool SaveSettings(const std::string& path, const Settings& settings, std::string* error);

}  // namespace Harness
