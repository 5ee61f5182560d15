/*
 * Finds the folder that holds the show's resources and builds file paths inside it. FindResources
 * walks the candidates from ResourceSearchPath and stores the first match as the override; from
 * then on the search path is that one folder and PathForResource looks nowhere else. It should run
 * before the first lookup, because without an override ResourceDirectory settles on the first
 * candidate that exists, whatever it contains.
 */
#include "Platform/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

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
  // readlink writes no terminating null, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The entries of $XDG_DATA_DIRS; an unset or empty variable means its default.
std::vector<std::string> DataDirectories() {
  const char* value = std::getenv("XDG_DATA_DIRS");
  const std::string list = value != nullptr && *value != '\0' ? value : "/usr/local/share:/usr/share";
  std::vector<std::string> entries;
  size_t start = 0;
  // Empty entries are skipped: "/a::/b" yields "/a" and "/b". The last entry has no colon after
  // it, so min turns npos into the list's size, and the next start lies past the end and stops the
  // loop.
  while (start <= list.size()) {
    const size_t colon = std::min(list.find(':', start), list.size());
    if (colon > start) entries.push_back(list.substr(start, colon - start));
    start = colon + 1;
  }
  return entries;
}

void AddOnce(std::vector<std::string>* folders, const std::string& folder) {
  if (std::find(folders->begin(), folders->end(), folder) == folders->end()) folders->push_back(folder);
}

}  // namespace

void SetResourceDirectory(const std::string& directory) { overrideDirectory = directory; }

std::vector<std::string> ResourceSearchPath() {
  if (!overrideDirectory.empty()) return {overrideDirectory};
  const std::string exe = ExecutableDirectory();
  std::vector<std::string> folders;
  AddOnce(&folders, exe + "/Resources");
  const size_t slash = exe.rfind('/');
  // With the executable in /opt/show/bin this adds /opt/show/share/vespera. The "." fallback has
  // no slash and so no parent to try.
  if (slash != std::string::npos && slash > 0) AddOnce(&folders, exe.substr(0, slash) + "/share/vespera");
  AddOnce(&folders, VESPERA_DATA_DIR);
  for (const std::string& entry : DataDirectories()) AddOnce(&folders, entry + "/vespera");
  return folders;
}

std::string ResourceDirectory() {
  if (!overrideDirectory.empty()) return overrideDirectory;
  // The search runs once and its result is kept for the life of the process, so a folder created
  // later goes unnoticed. When no candidate exists, the first one is returned anyway.
  static const std::string found = [] {
    const std::vector<std::string> folders = ResourceSearchPath();
    for (const std::string& candidate : folders)
      if (IsDirectory(candidate)) return candidate;
    return folders.front();
  }();
  return found;
}

bool FindResources(const std::vector<std::string>& files, std::string* error) {
  const std::vector<std::string> folders = ResourceSearchPath();
  for (const std::string& folder : folders)
    for (const std::string& file : files)
      if (IsFile(folder + "/" + file)) {
        SetResourceDirectory(folder);
        return true;
      }
  std::string searched;
  for (const std::string& folder : folders) searched += (searched.empty() ? "" : ", ") + folder;
  *error = "no pictures or sounds found in " + searched + "; name their folder with --resources DIR";
  return false;
}

std::string PathForResource(const char* name, const char* type) {
  if (name == nullptr || *name == '\0') return "";
  const std::string file = std::string(name) + (type && *type ? std::string(".") + type : "");
  const std::string path = ResourceDirectory() + "/" + file;
  return IsFile(path) ? path : "";
}

}  // namespace Platform
