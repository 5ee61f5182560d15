// Where the show looks for its pictures and sounds: the order of the folders, the
// data folders of the environment, and the first folder holding any of the files.
#include "Platform/Bundle.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string ThisProgramsFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  const std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/'));
}

// Sets (or unsets, for null) $XDG_DATA_DIRS for one test and puts it back after;
// no --resources folder meanwhile.
class DataDirs {
 public:
  explicit DataDirs(const char* value) {
    Platform::SetResourceDirectory("");
    const char* old = std::getenv("XDG_DATA_DIRS");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv("XDG_DATA_DIRS", value, 1); else unsetenv("XDG_DATA_DIRS");
  }
  ~DataDirs() {
    if (had_) setenv("XDG_DATA_DIRS", old_.c_str(), 1); else unsetenv("XDG_DATA_DIRS");
    Platform::SetResourceDirectory("");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(BundleTest, LooksNextToTheProgramThenInThePrefixThenInTheDataFolders) {
  const std::string exe = ThisProgramsFolder();
  const std::string parent = exe.substr(0, exe.rfind('/'));
  const std::vector<std::string> near = {exe + "/Resources", parent + "/share/vespera", VESPERA_DATA_DIR};
  struct Case {
    const char* xdg;  // null: unset
    std::vector<std::string> data;
  };
  const Case cases[] = {
      {nullptr, {"/usr/local/share/vespera", "/usr/share/vespera"}},
      {"", {"/usr/local/share/vespera", "/usr/share/vespera"}},
      {"/a:/b/c", {"/a/vespera", "/b/c/vespera"}},
      {":/a::/a:", {"/a/vespera"}},  // empty entries skipped, each folder once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    DataDirs env(c.xdg);
    std::vector<std::string> expected = near;
    for (const std::string& folder : c.data)
      if (folder != VESPERA_DATA_DIR) expected.push_back(folder);
    EXPECT_EQ(Platform::ResourceSearchPath(), expected);
  }
  // --resources is the only place looked in when given.
  DataDirs env("/a");
  Platform::SetResourceDirectory("/given");
  EXPECT_EQ(Platform::ResourceSearchPath(), std::vector<std::string>{"/given"});
}

TEST(BundleTest, TheFirstDataFolderHoldingAnyOfTheFilesIsTheResourceFolder) {
  const std::string root = UniqueOutputPath("bundle");
  for (const char* folder : {"", "/empty", "/empty/vespera", "/other", "/other/vespera", "/show", "/show/vespera"})
    mkdir((root + folder).c_str(), 0755);
  WriteFile(root + "/other/vespera/unrelated.png", "");
  WriteFile(root + "/show/vespera/b.caf", "");
  DataDirs env((root + "/none:" + root + "/empty:" + root + "/other:" + root + "/show").c_str());
  std::string error;
  ASSERT_TRUE(Platform::FindResources({"a.png", "b.caf"}, &error)) << error;
  EXPECT_EQ(Platform::ResourceDirectory(), root + "/show/vespera");
  EXPECT_EQ(Platform::PathForResource("b", "caf"), root + "/show/vespera/b.caf");
  EXPECT_EQ(Platform::PathForResource("a.png", nullptr), "");

  Platform::SetResourceDirectory("");
  EXPECT_FALSE(Platform::FindResources({"a.png"}, &error));
  EXPECT_NE(error.find(root + "/none/vespera, " + root + "/empty/vespera, " + root + "/other/vespera, " + root +
                       "/show/vespera;"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("--resources"), std::string::npos);
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
