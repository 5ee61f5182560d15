#include "Platform/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace Platform {

void OpenURL(const char* url) {
  pid_t pid;
  char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
  // Reap it without making the show wait for the browser.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace Platform
