// Shared pieces of the sound tests: standard-output capture (the engine reports on
// stdout), the OpenAL driver choice, and running one test in a fresh process.
//
// OpenAL Soft reads its configuration and driver list once per process, so a test
// that needs a particular driver (the wave writer, or none at all) runs itself in
// a child process of this test program with its own environment.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace soundtest {

constexpr const char* kChildMarker = "VESPERA_AUDIO_CHILD";

// The silent null driver, unless the run has chosen a driver already.
inline void PreferNullDriver() {
  setenv("ALSOFT_DRIVERS", "null", 0);
}

// Chosen before any test runs, so that whichever test opens OpenAL first in this
// process finds the null driver rather than a sound card the machine may lack.
inline const bool kNullDriverPreferred = (PreferNullDriver(), true);

// Everything printed to standard output between construction and Finish.
class StdoutCapture {
 public:
  StdoutCapture() {
    fflush(stdout);
    testing::internal::CaptureStdout();
  }
  ~StdoutCapture() {
    // An assertion left early: give stdout back, with what it held (the failure too).
    if (capturing) fputs(Finish().c_str(), stderr);
  }
  std::string Finish() {
    fflush(stdout);
    capturing = false;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool capturing = true;
};

// The loader's lines for a file that does not open with `status`: the open's own
// line (none when the path names no file), the describing step's, the loader's.
inline std::string OpenFailureLines(int status) {
  std::string code = std::to_string(status);
  std::string lines = status == 3 ? "" : "Error opening file: " + code + "\n";
  return lines + "Error opening file: " + code + "\nError loading file info: " + code + "\n";
}

// True inside the child process started by RunInChild.
inline bool InChild() {
  return getenv(kChildMarker) != nullptr;
}

struct ChildResult {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Runs the single test `suite.name` of this program in a new process with the
// extra environment variables, and collects its output.
inline ChildResult RunInChild(const std::string& test, const std::vector<std::pair<std::string, std::string>>& env) {
  // The parent's environment without gtest's settings and without what `env` replaces.
  auto replaced = [&env](const char* entry) {
    if (strncmp(entry, "GTEST_", 6) == 0) return true;
    std::string name(entry, strcspn(entry, "="));
    if (name == kChildMarker) return true;
    for (const auto& [key, value] : env)
      if (name == key) return true;
    return false;
  };
  std::vector<std::string> strings;
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) strings.push_back(*e);
  strings.push_back(std::string(kChildMarker) + "=1");
  for (const auto& [key, value] : env) strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string filter = "--gtest_filter=" + test;
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), filter.data(), nullptr};

  ChildResult result;
  int pipes[2];
  if (pipe(pipes) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipes[0]);
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipes[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipes[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(got));
  close(pipes[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// A child run passes when it exited 0 having run (not skipped) its test.
inline void ExpectChildPassed(const ChildResult& child) {
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

}  // namespace soundtest
