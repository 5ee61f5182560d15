// The settings file: its text both ways, damaged files, where it lives, which runs use it,
// and replacing it whole on disk.
#include "Platform/Application.h"
#include "Run/Options.h"
#include "Run/Settings.h"
#include "ProgramRunner.h"
#include "XvfbScreen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Harness::Settings;

// Fields without a parameter here, such as the volume, keep the defaults of a new Settings, so a
// comparison with the result checks them as well.
Settings Make(bool sound, bool lock, int hour, const std::string& shells = "classic", bool calm = false) {
  Settings s;
  s.calm = calm;
  s.soundOn = sound;
  s.lockCamera = lock;
  s.timeOfDay = hour;
  s.shells = shells;
  return s;
}

// Everything but the volume stays at its default, so a test row about the volume differs from the
// defaults in that alone.
Settings AtVolume(float volume) {
  Settings s;
  s.volume = volume;
  return s;
}

// Entries starting with a dot, "." and ".." among them, are left out, and a folder that cannot be
// opened gives an empty list. The order is whatever readdir returns, so callers compare a single
// name or just the number of names.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// A fresh empty folder of this test process.
std::string FreshFolder(const std::string& name) {
  const std::string folder = UniqueOutputPath(name);
  // The old folder is removed first, so files from an earlier run cannot affect the test. The path
  // goes to the shell unquoted and must hold no spaces.
  std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str());
  return folder;
}

TEST(SettingsTest, DefaultsAreTheShowsOwnStart) {
  const Settings defaults;
  EXPECT_TRUE(defaults.soundOn);
  EXPECT_FALSE(defaults.lockCamera);
  EXPECT_EQ(defaults.timeOfDay, 9);
  EXPECT_EQ(defaults.shells, "classic");
  // The literal also fixes the order of the keys and their spelling, which the tests that compare
  // whole files rely on.
  EXPECT_EQ(Harness::FormatSettings(defaults),
            "sound=on\ncamera-lock=off\ntime-of-day=9\nlit-sky=off\nshells=classic\ncalm=off\nvolume=1\n");
}

TEST(SettingsTest, EveryValueSurvivesFormatAndParse) {
  for (bool sound : {false, true})
    for (bool lock : {false, true})
      for (int hour : {7, 9, 12})
        for (const char* shells : {"classic", "grand", "double-ring", "peony,multi-break,peony"}) {
          // Calm is derived from the other two flags, so both its values occur without a further
          // loop. The list with peony twice shows that repeated kinds are neither merged nor
          // sorted.
          const Settings original = Make(sound, lock, hour, shells, sound != lock);
          Settings read;
          std::string error;
          ASSERT_TRUE(Harness::ParseSettings(Harness::FormatSettings(original), &read, &error)) << error;
          EXPECT_TRUE(read == original) << Harness::FormatSettings(original);
          // The two operators are checked separately, since one could be right while the other is
          // not.
          EXPECT_FALSE(read != original);
        }
  // A volume is written as the shortest decimal that reads back to the same number.
  for (float volume : {0.0f, 0.05f, 0.1f, 0.333f, 0.5f, 0.7f, 1.0f, 0.123456789f}) {
    const Settings original = AtVolume(volume);
    Settings read;
    std::string error;
    ASSERT_TRUE(Harness::ParseSettings(Harness::FormatSettings(original), &read, &error)) << error;
    // The comparison is exact, not approximate. 0.123456789f has more digits than a float can
    // hold, so it tests that the number written reads back to the nearest float actually stored.
    EXPECT_EQ(read.volume, volume) << Harness::FormatSettings(original);
  }
  // The float nearest to 0.333 is not exactly that number, yet the file shows the short form and
  // not a long tail of digits.
  EXPECT_NE(Harness::FormatSettings(AtVolume(0.333f)).find("\nvolume=0.333\n"), std::string::npos);
}

// A file from a newer version: its keys stay, in their order, after ours.
TEST(SettingsTest, KeysOfAnotherVersionAreKeptAndWrittenBack) {
  Settings read;
  std::string error;
  ASSERT_TRUE(Harness::ParseSettings("wind = 90,3\nsound=off\nsky-glow=dusk\n", &read, &error)) << error;
  EXPECT_FALSE(read.soundOn);
  // The spaces around the equals sign are dropped, "wind = 90,3" becoming "wind=90,3". The known
  // key between the two strangers does not disturb their order.
  EXPECT_EQ(read.otherKeys, (std::vector<std::string>{"wind=90,3", "sky-glow=dusk"}));
  EXPECT_EQ(Harness::FormatSettings(read),
            "sound=off\ncamera-lock=off\ntime-of-day=9\nlit-sky=off\nshells=classic\ncalm=off\nvolume=1\nwind=90,3\nsky-glow=dusk\n");
  // A second trip must change nothing more, so saving a file again and again does not make it grow
  // or shuffle it.
  Settings again;
  ASSERT_TRUE(Harness::ParseSettings(Harness::FormatSettings(read), &again, &error)) << error;
  EXPECT_TRUE(again == read);
}

// A FIFO that nobody reads is refused at once, not waited on: the window would freeze.
TEST(SettingsTest, SavingIntoAnUnreadFifoIsRefusedWithoutWaiting) {
  const std::string folder = FreshFolder("settings-fifo"), path = folder + "/settings";
  // An ordinary blocking open for writing waits until a reader appears, so a save that used one
  // would hang this test rather than fail it.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(Harness::SaveSettings(path, Settings(), &error));
  EXPECT_EQ(error, "a FIFO that nobody reads");
}

TEST(SettingsTest, EqualityComparesEveryField) {
  // Each of the next lines changes one field of its base, so a comparison that skipped that field
  // fails on the very line that names it. The last one shows that the order of kinds counts.
  const Settings base = Make(true, false, 9);
  EXPECT_TRUE(base != Make(false, false, 9));
  EXPECT_TRUE(base != Make(true, true, 9));
  EXPECT_TRUE(base != Make(true, false, 12));
  EXPECT_TRUE(base != Make(true, false, 9, "grand"));
  EXPECT_TRUE(base != Make(true, false, 9, "classic", true));
  EXPECT_TRUE(Settings() != AtVolume(0.5f));
  EXPECT_TRUE(Make(true, false, 9, "peony,willow") != Make(true, false, 9, "willow,peony"));
}

// One file text and its outcome. A good row is compared with `expected` as a whole, while a bad
// row needs only `errorPart` to occur somewhere in the message.
struct ParseCase {
  const char* name;
  std::string text;
  bool ok;
  Settings expected;        // when ok (the start is the defaults)
  const char* errorPart;    // when not ok
};

TEST(SettingsTest, ParsesGoodFilesAndRejectsDamagedOnesWhole) {
  const Settings defaults;
  // Several bad rows begin with a good line such as sound=off, to show that one bad line rejects
  // the whole text and not just itself. The row with a NUL gives its length, 11, because a string
  // built from the bare literal would end at the NUL.
  const ParseCase cases[] = {
      {"empty", "", true, defaults, ""},
      {"some keys only", "time-of-day=12\n", true, Make(true, false, 12), ""},
      {"no final newline", "sound=off", true, Make(false, false, 9), ""},
      {"spaces, CRLF, comments, blank lines", "# mine\r\n\r\n  sound = off \r\ncamera-lock=on\r\n", true,
       Make(false, true, 9), ""},
      {"last of a repeated key", "time-of-day=7\ntime-of-day=12\n", true, Make(true, false, 12), ""},
      {"not a key", "sound=off\nVolume 3=3\n", false, defaults, "line 2: bad key \"Volume 3\""},
      {"no equals sign", "sound off\n", false, defaults, "line 1: no key=value"},
      {"flag not on/off", "sound=yes\n", false, defaults, "bad value \"yes\" for sound"},
      {"empty value", "camera-lock=\n", false, defaults, "camera-lock"},
      {"hour not a face", "time-of-day=8\n", false, defaults, "bad value \"8\" for time-of-day"},
      {"hour not a number", "time-of-day=nine\n", false, defaults, "time-of-day"},
      {"hour with sign", "time-of-day=+9\n", false, defaults, "time-of-day"},
      {"hour overflowing", "time-of-day=99999999999999999999\n", false, defaults, "time-of-day"},
      {"NUL byte", std::string("sound=on\n\0\n", 11), false, defaults, "not a text file"},
      {"binary garbage", "\x89PNG\r\n\x1a\n\xff\xfe\x01", false, defaults, "line 1"},
      {"huge line", std::string(3000, 'x') + "=on\n", false, defaults, "line 1: bad key"},
      {"grand shells", "shells=grand\n", true, Make(true, false, 9, "grand"), ""},
      {"a list of kinds", "shells = willow,heart\n", true, Make(true, false, 9, "willow,heart"), ""},
      // Another version's kinds: kept, and the show plays the classic set meanwhile.
      {"a kind of another version", "sound=off\nshells=peony,bogus\n", true, Make(false, false, 9, "peony,bogus"), ""},
      {"not a list of kinds", "sound=off\nshells=peony;rm\n", false, defaults,
       "line 2: bad value \"peony;rm\" for shells"},
      {"an empty kind", "shells=peony,,willow\n", false, defaults, "for shells"},
      {"no shells", "shells=\n", false, defaults, "for shells"},
      {"shells in capitals", "shells=Grand\n", false, defaults, "for shells"},
      {"calm", "calm=on\nsound=off\n", true, Make(false, false, 9, "classic", true), ""},
      {"calm not on/off", "calm=yes\n", false, defaults, "bad value \"yes\" for calm"},
      {"a space in the list", "shells=peony, willow\n", false, defaults, "for shells"},
      {"half the volume", "volume=0.5\n", true, AtVolume(0.5f), ""},
      {"a volume without its zero", "volume = .25\n", true, AtVolume(0.25f), ""},
      {"silence", "volume=0\n", true, AtVolume(0), ""},
      {"volume over 1", "volume=1.5\n", false, defaults, "bad value \"1.5\" for volume"},
      {"negative volume", "volume=-0.1\n", false, defaults, "for volume"},
      {"volume not a number", "volume=nan\n", false, defaults, "for volume"},
      {"volume as an exponent", "volume=1e-1\n", false, defaults, "for volume"},
      {"volume with two points", "volume=0.5.5\n", false, defaults, "for volume"},
      {"no volume", "volume=\n", false, defaults, "for volume"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting values differ from the defaults in sound, lock and hour. A failed parse that
    // applied its first lines, or that reset everything to the defaults, would therefore show.
    Settings read = Make(false, true, 7);  // a parse that fails leaves this untouched
    const Settings before = read;
    // Good rows start from the defaults instead, so a key absent from the text is expected at its
    // default.
    if (c.ok) read = Settings();
    std::string error;
    EXPECT_EQ(Harness::ParseSettings(c.text, &read, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_TRUE(read == c.expected) << Harness::FormatSettings(read);
    } else {
      EXPECT_TRUE(read == before);
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
      // The row with a name of 3000 characters is the hard one: quoting it in full would break
      // this limit.
      EXPECT_LT(error.size(), 80u) << "a quoted piece stays short";
    }
  }
}

// One file on disk and what the user is told of it. An empty `noticePart` also marks the row whose
// values must be loaded; the others must give the defaults.
struct FileCase {
  const char* name;
  std::string content;  // written to the path unless `make` sets up something else
  const char* noticePart;  // "" for no notice
};

TEST(SettingsTest, LoadingGivesDefaultsAndOneLineForAnyDamagedOrUnreadableFile) {
  const std::string folder = FreshFolder("settings-load");
  // "\x7f" and "ELF" are separate literals because E is a hexadecimal digit and would otherwise be
  // read as part of the escape. The row just over the limit has 9 + 4096 = 4105 bytes, and its
  // good first line does not save it.
  const FileCase cases[] = {
      {"good", "sound=off\ntime-of-day=7\n", ""},
      {"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + std::string(200, '\xff'), "not a text file"},
      {"huge line", std::string(100000, 'a'), "too large"},
      {"just over the limit", "sound=on\n" + std::string(4096, '#'), "too large"},
      {"not a key", "Colour!=red\n", "bad key \"Colour!\""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/settings";
    WriteFile(path, c.content);
    // The notice starts with old text, so the good row also proves that a load without trouble
    // empties it.
    std::string notice = "stale";
    const Settings read = Harness::LoadSettings(path, &notice);
    if (*c.noticePart == '\0') {
      EXPECT_EQ(notice, "");
      EXPECT_TRUE(read == Make(false, false, 7));
    } else {
      EXPECT_TRUE(read == Settings()) << "damaged means defaults";
      // rfind with position 0 can match only at the start, so this checks the prefix of the line
      // without searching the rest of it.
      EXPECT_EQ(notice.rfind("vespera: settings " + path + " ignored: ", 0), 0u) << notice;
      EXPECT_NE(notice.find(c.noticePart), std::string::npos) << notice;
      EXPECT_EQ(notice.find('\n'), std::string::npos);
    }
  }
}

TEST(SettingsTest, PlacesThatAreNoFileGiveDefaultsQuietlyOrWithOneLine) {
  const std::string folder = FreshFolder("settings-places");
  WriteFile(folder + "/a-file", "x");
  mkdir((folder + "/a-folder").c_str(), 0755);
  // Nobody writes to this FIFO. A loader that opened it in the ordinary blocking way would wait
  // for a writer, and the test would hang.
  mkfifo((folder + "/a-fifo").c_str(), 0644);
  // A missing file and an empty path are normal on a first run or without a home, so they stay
  // silent. A path that runs through a regular file fails differently, with "Not a directory", and
  // is reported.
  struct Case {
    const char* name;
    std::string path;
    const char* noticePart;
  } cases[] = {
      {"missing", folder + "/none", ""},
      {"no home", "", ""},
      {"a folder", folder + "/a-folder", "not a regular file"},
      {"a FIFO with no writer", folder + "/a-fifo", "not a regular file"},
      {"under a file", folder + "/a-file/settings", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string notice;
    EXPECT_TRUE(Harness::LoadSettings(c.path, &notice) == Settings());
    if (*c.noticePart == '\0')
      EXPECT_EQ(notice, "");
    else
      EXPECT_NE(notice.find(c.noticePart), std::string::npos) << notice;
  }
  if (geteuid() != 0) {  // root reads whatever the mode says
    WriteFile(folder + "/locked", "sound=off\n");
    // Mode 0 takes the read permission from the owner too, so opening the file fails though it
    // exists and its content is good.
    chmod((folder + "/locked").c_str(), 0);
    std::string notice;
    EXPECT_TRUE(Harness::LoadSettings(folder + "/locked", &notice) == Settings());
    EXPECT_NE(notice.find("Permission denied"), std::string::npos) << notice;
  }
}

TEST(SettingsTest, SavingCreatesTheFoldersAndReplacesTheFileWhole) {
  const std::string folder = FreshFolder("settings-save");
  const std::string path = folder + "/config/vespera/settings";
  std::string error;
  // The first save has to create both folders, the second finds a file already there. The two
  // settings differ in sound, lock and hour, so anything left of the first would show in the
  // second.
  for (const Settings& s : {Make(false, true, 12), Make(true, false, 7)}) {
    ASSERT_TRUE(Harness::SaveSettings(path, s, &error)) << error;
    std::string notice;
    EXPECT_TRUE(Harness::LoadSettings(path, &notice) == s);
    EXPECT_EQ(notice, "");
    // Loading alone could forgive extra text, so the bytes on disk are compared with the formatted
    // text too.
    EXPECT_EQ(ReadFile(path), Harness::FormatSettings(s));
    EXPECT_EQ(FolderEntries(folder + "/config/vespera"), std::vector<std::string>{"settings"}) << "no temporary left";
  }
}

TEST(SettingsTest, SavingFailsWithAReasonAndLeavesNoTemporary) {
  const std::string folder = FreshFolder("settings-fail");
  WriteFile(folder + "/a-file", "x");
  std::string error;
  // No folder can be made where a regular file stands. The save has to report that and leave the
  // file alone, as the check on its content shows.
  EXPECT_FALSE(Harness::SaveSettings(folder + "/a-file/settings", Settings(), &error));
  EXPECT_NE(error, "");
  EXPECT_EQ(ReadFile(folder + "/a-file"), "x");
  // The message is emptied before each attempt, so that one from an earlier failure cannot satisfy
  // the next check.
  error.clear();
  EXPECT_FALSE(Harness::SaveSettings("", Settings(), &error));
  EXPECT_NE(error, "");
  // A full disk: the write fails and the old file stays as it was.
  if (access("/dev/full", W_OK) == 0) {
    const std::string path = folder + "/full";
    // Opening /dev/full succeeds and writing to it fails with "No space left on device". The link
    // lets the test reach that error without filling a disk.
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    error.clear();
    EXPECT_FALSE(Harness::SaveSettings(path, Settings(), &error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
  }
  // What remains is a-file and, where the device exists, the link named full. A third name would
  // be a leftover temporary.
  EXPECT_EQ(FolderEntries(folder).size(), access("/dev/full", W_OK) == 0 ? 2u : 1u);
}

TEST(SettingsTest, ATargetThatIsNoRegularFileIsWrittenInPlaceAndKept) {
  const std::string folder = FreshFolder("settings-devnull");
  const std::string path = folder + "/settings";
  // Renaming a new file over this path would replace the link itself with a regular file. The save
  // must write through the link instead.
  ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
  std::string error;
  EXPECT_TRUE(Harness::SaveSettings(path, Make(false, false, 9), &error)) << error;
  // readlink adds no terminating zero. The array starts zeroed and one byte is held back from the
  // call, so the result is a proper string for the comparison below.
  char target[64] = {};
  ASSERT_GT(readlink(path.c_str(), target, sizeof target - 1), 0) << "the link is still there";
  EXPECT_STREQ(target, "/dev/null");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings"});
}

TEST(SettingsTest, PathFollowsTheConfigHomeThenHome) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied because setenv and unsetenv can invalidate what getenv returned. After
  // the loop the old pointers serve only to tell whether a variable was set.
  const std::string keepConfig = savedConfig ? savedConfig : "", keepHome = savedHome ? savedHome : "";
  // An empty or relative XDG_CONFIG_HOME counts as unset, so HOME decides. HOME must itself be
  // absolute, or the result is an empty path, which the loader takes as nothing to read and the
  // saver refuses.
  struct Case {
    const char* config;  // null: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/vespera/settings"},
      {nullptr, "/home/u", "/home/u/.config/vespera/settings"},
      {"", "/home/u", "/home/u/.config/vespera/settings"},
      {"relative/cfg", "/home/u", "/home/u/.config/vespera/settings"},
      {nullptr, nullptr, ""},
      {nullptr, "not/absolute", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(Harness::SettingsPath(), c.expected);
  }
  // The environment belongs to the whole process, so later tests would see these changes. A
  // variable that was unset is unset again, not left empty.
  savedConfig ? setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
}

TEST(SettingsTest, OnlyOrdinaryWindowRunsUseThem) {
  // Options left at their defaults describe an ordinary window run. Either headless or a script is
  // enough by itself to rule the settings out.
  Harness::Options window, headless, scripted;
  headless.headless = true;
  scripted.script = "my.script";
  EXPECT_TRUE(Harness::UsesSettings(window));
  EXPECT_FALSE(Harness::UsesSettings(headless));
  EXPECT_FALSE(Harness::UsesSettings(scripted));
}

// --- Through the real program -------------------------------------------------------

const std::string kDamaged = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(5000, '\xee');

// A config home holding `content` as the settings file; returns the folder.
std::string ConfigHome(const std::string& name, const std::string& content) {
  const std::string home = FreshFolder(name);
  // The program looks for vespera/settings below XDG_CONFIG_HOME, so callers pass the returned
  // folder as that variable and find the file under the same name.
  mkdir((home + "/vespera").c_str(), 0755);
  WriteFile(home + "/vespera/settings", content);
  return home;
}

// A line counts once however often it holds `part`, and only when a newline ends it: "settings
// a\nb\nsettings" gives 1.
int LinesWith(const std::string& text, const std::string& part) {
  int n = 0;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    n += text.substr(start, end - start).find(part) != std::string::npos;
  return n;
}

TEST(SettingsProgramTest, RunsThatMustRepeatNeitherReadNorWrite) {
  const std::string script = UniqueOutputPath("settings-keys.script");
  // These keys change the sound, the hour and the camera lock in a window run that keeps its
  // settings, so a headless run that saved anything would alter the file.
  WriteFile(script, "5 key s\n6 key t\n7 key l\n");
  // The two contents catch a read in different ways: the good file would change the first trace
  // line, and the damaged one would put a notice in the error output.
  for (const std::string& content : {std::string("sound=off\ntime-of-day=12\ncamera-lock=on\n"), kDamaged}) {
    const std::string home = ConfigHome("settings-headless", content);
    const ProgramRun run = Vespera("--headless --seed 1 --frames 10 --trace - --script " + script,
                                   "XDG_CONFIG_HOME=" + home);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LinesWith(run.err, "settings"), 0) << run.err;
    // The first trace line shows the state before the script's first key on frame 5, that is, what
    // the run started with. The defaults are expected, not the file's values.
    const std::string first = run.out.substr(0, run.out.find('\n'));
    EXPECT_TRUE(Flag(first, "soundOn"));
    EXPECT_FALSE(Flag(first, "lockCamera"));
    EXPECT_EQ(Number(first, "timeOfDay"), 9);
    EXPECT_EQ(ReadFile(home + "/vespera/settings"), content) << "the keys pressed are not kept";
  }
}

// A window run under Xvfb in the background, with its trace and its standard error kept; when
// `driven`, the constructor waits for its window so that keys can be typed into it.
class WindowRun {
 public:
  WindowRun(const XvfbScreen& screen, const std::string& home, const std::string& args, bool driven = false)
      : env_("DISPLAY=" + screen.display() + " XDG_CONFIG_HOME=" + home), trace_(UniqueOutputPath("window.trace")),
        err_(UniqueOutputPath("window.err")), status_(UniqueOutputPath("window.status")) {
    // The program runs inside a background subshell that writes its exit status to a file once it
    // ends. The number printed by echo $! is the subshell's, so when that process is gone the
    // status has already been written.
    const ProgramRun started = Command("(" + env_ + " " + kSanitizerEnvironment + "ALSOFT_DRIVERS=null " VESPERA_BINARY
                                       " --trace " + trace_ + " " + args + " >/dev/null 2>" + err_ + "; echo $? >" +
                                       status_ + ") & echo $!");
    pid_ = started.out.substr(0, started.out.find('\n'));
    // A run that is not driven returns here without a window id, and shown() stays false for it.
    if (!driven) return;
    // With --sync, xdotool waits until a window appears, so timeout bounds that to 60 seconds. If
    // none comes, the output is empty and shown() reports it. The pattern is anchored so that a
    // window whose title merely contains the name does not match.
    const ProgramRun found = Command(env_ + " timeout 60 xdotool search --sync --onlyvisible --name '^Vespera$'");
    window_ = found.out.substr(0, found.out.find('\n'));
  }
  bool shown() const { return !window_.empty(); }
  // Gives the window the keyboard and types `keys` (xdotool key names).
  void Press(const std::string& keys) { Command(env_ + " xdotool windowfocus --sync " + window_ + " key " + keys); }
  // Waits up to 60 s for the program to end by itself; its exit status, or -1.
  int Status() {
    // kill -0 sends no signal and only asks whether the process exists. The loop thus polls the
    // subshell every tenth of a second, and the outer timeout limits the wait.
    Command("timeout 60 sh -c 'while kill -0 " + pid_ + " 2>/dev/null; do sleep 0.1; done'");
    const std::string status = ReadFile(status_);
    // An empty text means that no exit status has been written, which is told apart from a real
    // status by -1.
    return status.empty() ? -1 : std::atoi(status.c_str());
  }
  // Meant to be called after Status(), because the trace gets its final name only when the run
  // ends. The line shows the state the run started with, before any key.
  std::string FirstTraceLine() const {
    const std::string trace = ReadFile(trace_);
    return trace.substr(0, trace.find('\n'));
  }
  std::string Trace() const { return ReadFile(trace_); }
  // Waits (up to 20 s) until the run has drawn `frames` frames: its trace, written
  // beside its name until the run ends, has that many lines. A busy machine can
  // show the window well before its first frames.
  void WaitForFrames(int frames) const {
    const size_t slash = trace_.rfind('/');
    const std::string inProgress = trace_.substr(0, slash + 1) + "." + trace_.substr(slash + 1) + ".tmp-*";
    // The pattern is left unquoted so that the shell expands it to the temporary file. Running out
    // of tries is not reported here; the caller's later checks have to show it.
    Command("for i in $(seq 200); do [ \"$(cat " + inProgress + " 2>/dev/null | wc -l)\" -ge " + std::to_string(frames) +
            " ] && break; sleep 0.1; done");
  }
  std::string Errors() const { return ReadFile(err_); }

 private:
  // The constructor fills the first four before its body runs, since the command line is built
  // from them. pid_ and window_ come from the output of commands, and window_ stays empty until a
  // window is found.
  std::string env_, trace_, err_, status_, pid_, window_;
};

bool WaitFor(const std::string& path, const std::string& content) {
  // The program writes the file some time after a key is typed, so the file is polled, 300 times
  // 100 ms or about 30 seconds at most. The whole content must match, and a match returns at once.
  for (int i = 0; i < 300; ++i) {
    if (ReadFile(path) == content) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool CanDriveWindows() { return access("/usr/bin/Xvfb", X_OK) == 0 && access("/usr/bin/xdotool", X_OK) == 0; }

TEST(SettingsProgramTest, AWindowRunRestoresItsSettingsAndKeepsEachChange) {
  if (!CanDriveWindows()) GTEST_SKIP() << "needs Xvfb and xdotool";
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  // A key of another version stays, unread and unreported.
  const std::string home =
      ConfigHome("settings-window", "sound=off\ncamera-lock=on\nsky-glow=dusk\ntime-of-day=12\nshells=heart\n");
  const std::string path = home + "/vespera/settings";
  // Three runs share this one home in turn. Each starts from the file the run before it left, so
  // the order of the blocks below matters.
  WindowRun run(screen, home, "", true);
  ASSERT_TRUE(run.shown());
  run.Press("space t");  // a rocket of the remembered set; 12 -> 7 o'clock
  // The saved file has a fixed order: sky-glow moves from the middle to the end, and the keys the
  // first file lacked are added with their defaults.
  EXPECT_TRUE(WaitFor(path, "sound=off\ncamera-lock=on\ntime-of-day=7\nlit-sky=off\nshells=heart\ncalm=off\nvolume=1\nsky-glow=dusk\n"))
      << ReadFile(path);
  run.Press("s l");
  EXPECT_TRUE(WaitFor(path, "sound=on\ncamera-lock=off\ntime-of-day=7\nlit-sky=off\nshells=heart\ncalm=off\nvolume=1\nsky-glow=dusk\n"))
      << ReadFile(path);
  // g turns the lit sky on and k moves on from the remembered heart to classic. The next k then
  // gives grand.
  run.Press("g k");  // a list of kinds gives way to the phone show's five
  EXPECT_TRUE(WaitFor(path, "sound=on\ncamera-lock=off\ntime-of-day=7\nlit-sky=on\nshells=classic\ncalm=off\nvolume=1\nsky-glow=dusk\n"))
      << ReadFile(path);
  run.Press("k");
  EXPECT_TRUE(WaitFor(path, "sound=on\ncamera-lock=off\ntime-of-day=7\nlit-sky=on\nshells=grand\ncalm=off\nvolume=1\nsky-glow=dusk\n"))
      << ReadFile(path);
  // Calm was off, so three presses take it on, off and on again. The file has to end at the last
  // state, whatever was written in between.
  run.Press("c c c");
  EXPECT_TRUE(WaitFor(path, "sound=on\ncamera-lock=off\ntime-of-day=7\nlit-sky=on\nshells=grand\ncalm=on\nvolume=1\nsky-glow=dusk\n"))
      << ReadFile(path);
  run.Press("q");
  EXPECT_EQ(run.Status(), 0);
  // The settings have been changed several times by now, but the first trace line still holds what
  // was read from the file: sound off, lock on, 12 o'clock.
  const std::string first = run.FirstTraceLine();
  EXPECT_FALSE(Flag(first, "soundOn")) << first;
  EXPECT_TRUE(Flag(first, "lockCamera"));
  EXPECT_EQ(Number(first, "timeOfDay"), 12);
  const auto fireworks = FireworksBySlot(LinesOf(run.Trace()));
  // Space was pressed once, so one firework is expected. The assertion has to stop the test
  // otherwise, as the lines below read the first entry.
  ASSERT_EQ(fireworks.size(), 1u);
  EXPECT_FALSE(fireworks.begin()->second.noCalibre) << "a catalogue shell";
  const std::string effect = fireworks.begin()->second.effect;
  EXPECT_TRUE(effect == "" || effect == "heart") << effect;
  // The file held a key the program does not know, and that must not produce a notice.
  EXPECT_EQ(LinesWith(run.Errors(), "settings"), 0) << run.Errors();
  EXPECT_EQ(FolderEntries(home + "/vespera"), std::vector<std::string>{"settings"});

  // The next run starts where this one left off...
  WindowRun again(screen, home, "", true);
  ASSERT_TRUE(again.shown());
  // The key waits for drawn frames, since the window can be there before the show runs. The later
  // wait for 40 frames gives the firework time to get into the trace before q ends the run.
  again.WaitForFrames(5);
  again.Press("space");
  again.WaitForFrames(40);
  again.Press("q");
  ASSERT_EQ(again.Status(), 0);
  const std::string next = again.FirstTraceLine();
  // Sound on, lock off and 7 o'clock are the last values the first run saved, each different from
  // the file it had started with.
  EXPECT_TRUE(Flag(next, "soundOn")) << next;
  EXPECT_FALSE(Flag(next, "lockCamera"));
  EXPECT_EQ(Number(next, "timeOfDay"), 7);
  const auto grand = FireworksBySlot(LinesOf(again.Trace()));
  ASSERT_EQ(grand.size(), 1u);
  EXPECT_FALSE(grand.begin()->second.noCalibre) << "a catalogue shell";

  // ...unless the command line chooses, as --lit-sky does: its set runs and is kept
  // (and the calm mode, remembered, stays).
  WindowRun chosen(screen, home, "--shells classic", true);
  ASSERT_TRUE(chosen.shown());
  chosen.WaitForFrames(5);
  chosen.Press("space");
  // Only space was pressed, which changes no setting. The move from grand to classic in the file
  // therefore comes from the command line, and the other values stay as the earlier runs left
  // them.
  EXPECT_TRUE(WaitFor(path, "sound=on\ncamera-lock=off\ntime-of-day=7\nlit-sky=on\nshells=classic\ncalm=on\nvolume=1\nsky-glow=dusk\n"))
      << ReadFile(path);
  chosen.WaitForFrames(40);
  chosen.Press("q");
  ASSERT_EQ(chosen.Status(), 0);
  const auto classic = FireworksBySlot(LinesOf(chosen.Trace()));
  ASSERT_EQ(classic.size(), 1u);
  EXPECT_FALSE(classic.begin()->second.calibre) << "one of the phone show's five";
}

TEST(SettingsProgramTest, ADamagedFileIsOneLineThenDefaultsAndAScriptedWindowKeepsNothing) {
  if (!CanDriveWindows()) GTEST_SKIP() << "needs Xvfb and xdotool";
  XvfbScreen screen;
  ASSERT_TRUE(screen.ok());
  const std::string home = ConfigHome("settings-damaged", kDamaged);
  // This run gets no keys and ends by itself after 5 frames, so the constructor need not wait for
  // its window.
  WindowRun damaged(screen, home, "--frames 5");
  ASSERT_EQ(damaged.Status(), 0);
  EXPECT_EQ(LinesWith(damaged.Errors(), "settings"), 1) << damaged.Errors();
  const std::string first = damaged.FirstTraceLine();
  EXPECT_TRUE(Flag(first, "soundOn")) << first;
  EXPECT_FALSE(Flag(first, "lockCamera"));
  EXPECT_EQ(Number(first, "timeOfDay"), 9);
  // Falling back to the defaults must not overwrite the damaged file, so whatever the user had in
  // it is still there.
  EXPECT_EQ(ReadFile(home + "/vespera/settings"), kDamaged) << "nothing changed, nothing written";

  const std::string fresh = FreshFolder("settings-scripted");
  const std::string script = UniqueOutputPath("settings-window.script");
  // Both keys change a setting, so a run that kept its settings would have something to save by
  // frame 4.
  WriteFile(script, "3 key t\n4 key s\n");
  WindowRun scripted(screen, fresh, "--frames 10 --script " + script);
  ASSERT_EQ(scripted.Status(), 0);
  // The folder itself has to be empty: not even the vespera folder that a save would create may
  // appear.
  EXPECT_TRUE(FolderEntries(fresh).empty()) << "a scripted window run writes nothing";
}

}  // namespace
