/*
 * Output for a new or regular target goes to a temporary file beside it, and one rename puts it in
 * place. create picks the path, the caller writes and closes it, and commit renames it; discard,
 * also run by the destructor, unlinks what was not committed.
 */
#include "Platform/PendingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform {

bool PendingFile::create(const std::string& target, std::string* error) {
  discard();
  target_ = target;
  inPlace_ = false;
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    path_ = target;
    inPlace_ = true;
    return true;
  }
  const size_t slash = target.rfind('/');
  // The slash stays with the folder: out/a.txt gives the pattern out/.a.txt.XXXXXX.
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    *error = "cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; the finished file gets the usual permissions.
  const mode_t mask = umask(0);
  // Reading the mask means setting it, so it is restored at once; 022 gives 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  path_ = pattern;
  return true;
}

bool PendingFile::commit(std::string* error) {
  if (inPlace_ || path_.empty()) return true;
  if (std::rename(path_.c_str(), target_.c_str()) != 0) {
    *error = "cannot write " + target_ + ": " + std::strerror(errno);
    return false;
  }
  path_.clear();
  return true;
}

void PendingFile::discard() {
  if (!inPlace_ && !path_.empty()) unlink(path_.c_str());
  path_.clear();
}

bool WriteWholeFile(const std::string& target, const std::string& text, std::string* error) {
  PendingFile file;
  if (!file.create(target, error)) return false;
  FILE* out = std::fopen(file.path().c_str(), "w");
  bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered data can first fail here; the call precedes && so that it runs after an earlier
  // failure too.
  if (out != nullptr) ok = std::fflush(out) == 0 && ok;
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    *error = "cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  return file.commit(error);
}

}  // namespace Platform
