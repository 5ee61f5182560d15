#include "Platform/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace Platform {
namespace {

std::string overrideDirectory;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void SetResourceDirectory(const std::string& directory) { overrideDirectory = directory; }

std::string ResourceDirectory() {
  if (!overrideDirectory.empty()) return overrideDirectory;
  static const std::string found = [] {
    const std::string exe = ExecutableDirectory();
    for (const std::string& candidate : {exe + "/Resources", exe + "/../share/vespera"})
      if (IsDirectory(candidate)) return candidate;
    return exe + "/Resources";
  }();
  return found;
}

std::string PathForResource(const char* name, const char* type) {
  if (name == nullptr || *name == '\0') return "";
  const std::string file = std::string(name) + (type && *type ? std::string(".") + type : "");
  const std::string path = ResourceDirectory() + "/" + file;
  return IsFile(path) ? path : "";
}

}  // namespace Platform
