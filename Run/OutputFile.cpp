#include "Run/OutputFile.h"

#include "Platform/Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Harness {
namespace {

std::string Reason(int error) { return std::strerror(error); }


// The folder a path's file lives in ("." for a bare name) and the file's name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The open descriptor of this process that `target` names ("/dev/stdout", "/dev/fd/N",
// "/proc/self/fd/N", or a link that leads to one of those); -1 for any other target.
int OwnDescriptor(const std::string& target) {
  std::string name = target;
  for (int links = 0; links < 8; ++links) {
    int fd = -1;
    if (name == "/dev/stdin" || name == "/dev/stdout" || name == "/dev/stderr") {
      fd = name == "/dev/stdin" ? 0 : name == "/dev/stdout" ? 1 : 2;
    } else {
      for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(prefix);
        if (name.compare(0, length, prefix) == 0 && name.size() > length && name.size() <= length + 6 &&
            name.find_first_not_of("0123456789", length) == std::string::npos)
          fd = std::atoi(name.c_str() + length);
      }
    }
    if (fd >= 0) return fcntl(fd, F_GETFD) >= 0 ? fd : -1;
    char next[4096];
    const ssize_t size = readlink(name.c_str(), next, sizeof next - 1);
    if (size <= 0) return -1;
    next[size] = '\0';
    name = next[0] == '/' ? std::string(next) : FolderOf(name) + "/" + next;
  }
  return -1;
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link leads to, or the path itself when it is no link.
bool ResolveLink(const std::string& path, std::string* resolved, std::string* reason) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    *resolved = path;
    return true;
  }
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    *reason = "a symbolic link to nothing";
    return false;
  }
  *resolved = real;
  std::free(real);
  return true;
}

// Whether a new file can be made in `folder`.
bool FolderWritable(const std::string& folder, std::string* reason) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    *reason = errno == ENOENT ? "no such folder " + folder : "cannot reach " + folder + ": " + Reason(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *reason = folder + " is not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *reason = "cannot write in " + folder + ": " + Reason(errno);
    return false;
  }
  return true;
}

// The folder and name that identify a file to be written, links followed.
std::string CanonicalTarget(const std::string& path) {
  std::string resolved;
  std::string ignored;
  if (!ResolveLink(path, &resolved, &ignored)) resolved = path;
  char* folder = realpath(FolderOf(resolved).c_str(), nullptr);
  if (folder == nullptr) return resolved;
  std::string canonical = std::string(folder) + "/" + NameOf(resolved);
  std::free(folder);
  return canonical;
}

}  // namespace

OutputFile::~OutputFile() {
  if (isOpen() || closed_) Abandon();
}

void OutputFile::Fail(const std::string& reason) {
  error_ = reason;
  Abandon();
}

bool OutputFile::Open(const std::string& target, bool allowStandardOutput) {
  if (isOpen() || closed_) Abandon();
  target_ = target;
  final_.clear();
  path_.clear();
  error_.clear();
  inPlace_ = false;
  standardOutput_ = false;

  // 1. Standard output: a descriptor of our own on it, so closing it is checked.
  if (target == "-" && allowStandardOutput) {
    inPlace_ = true;
    standardOutput_ = true;
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) {
      Fail("standard output: " + Reason(errno));
      return false;
    }
    path_ = "/dev/fd/" + std::to_string(fd_);
    return true;
  }

  // 2. One of this process's own descriptors (/dev/stdout, /dev/fd/N): written
  // through it, so a log that standard output appends to is appended to, not replaced.
  if (const int own = OwnDescriptor(target); own >= 0) {
    inPlace_ = true;
    standardOutput_ = own == STDOUT_FILENO;
    fd_ = fcntl(own, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) {
      Fail(Reason(errno));
      return false;
    }
    path_ = "/dev/fd/" + std::to_string(fd_);
    return true;
  }

  // 3. An existing target that is not a regular file is written where it is.
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  const int statError = exists ? 0 : errno;
  if (exists && S_ISDIR(st.st_mode)) {
    Fail("is a folder");
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    inPlace_ = true;
    // Without a reader, a FIFO's open would wait for one, deaf to the frame and to signals.
    fd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
      Fail(errno == ENXIO ? "a FIFO that nobody reads" : Reason(errno));
      return false;
    }
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      Fail(Reason(errno));
      return false;
    }
    path_ = target;
    return true;
  }

  // 4. A regular file or a new one: a temporary file beside it, with the mode (and,
  // for root, the owner) of the file it will replace.
  std::string reason;
  if (!ResolveLink(target, &final_, &reason)) {
    Fail(reason);
    return false;
  }
  if (exists && access(final_.c_str(), W_OK) != 0) {
    Fail(Reason(errno));
    return false;
  }
  if (!exists && statError != ENOENT) {
    Fail(Reason(statError));
    return false;
  }
  const std::string stem = FolderOf(final_) + "/." + NameOf(final_).substr(0, 200) + ".tmp-" + std::to_string(getpid());
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    path_ = stem + "-" + std::to_string(++counter);
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int openError = errno;
    path_.clear();
    std::string folderReason;
    Fail(FolderWritable(FolderOf(final_), &folderReason) ? Reason(openError) : folderReason);
    return false;
  }
  if (exists) {
    if (fchmod(fd_, st.st_mode & 07777) != 0) {
      Fail(Reason(errno));
      return false;
    }
    if (geteuid() == 0 && fchown(fd_, st.st_uid, st.st_gid) != 0) {
      Fail(Reason(errno));
      return false;
    }
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!isOpen()) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? Reason(errno) : "nothing written");
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Close() {
  if (!isOpen()) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  // Linux releases the descriptor even when close reports EINTR.
  const int closed = close(fd_);
  const int closeError = errno;
  fd_ = -1;
  if (closed != 0 && closeError != EINTR) {
    Fail(Reason(closeError));
    return false;
  }
  closed_ = true;
  return true;
}

bool OutputFile::Commit() {
  if (!closed_ && !Close()) return false;
  closed_ = false;
  if (!inPlace_ && rename(path_.c_str(), final_.c_str()) != 0) {
    Fail(Reason(errno));
    return false;
  }
  path_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  closed_ = false;
  if (!inPlace_ && !path_.empty()) unlink(path_.c_str());
  path_.clear();
}

bool OutputFile::Check(const std::string& target, bool allowStandardOutput, std::string* reason) {
  if (target == "-" && allowStandardOutput) return true;
  if (OwnDescriptor(target) >= 0) return true;  // written in place
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *reason = "is a folder";
      return false;
    }
    if (access(target.c_str(), W_OK) != 0) {
      *reason = Reason(errno);
      return false;
    }
    if (!S_ISREG(st.st_mode)) return true;  // written in place
  } else if (errno != ENOENT) {
    *reason = Reason(errno);
    return false;
  }
  std::string resolved;
  if (!ResolveLink(target, &resolved, reason)) return false;
  if (!target.empty() && target.back() == '/') {
    *reason = "names a folder, not a file";
    return false;
  }
  return FolderWritable(FolderOf(resolved), reason);
}

bool OutputFile::SameTarget(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  struct stat sa, sb;
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  return CanonicalTarget(a) == CanonicalTarget(b);
}

bool OutputFile::WriteWhole(const std::string& target, const void* data, size_t size, std::string* reason) {
  OutputFile file;
  if (file.Open(target) && file.Write(data, size) && file.Commit()) return true;
  *reason = file.error();
  return false;
}

bool WritePNGFile(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error) {
  std::vector<uint8_t> png;
  std::string reason;
  if (!Platform::EncodePNG(width, height, rgba, &png, &reason) || !OutputFile::WriteWhole(path, png.data(), png.size(), &reason)) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);  // takes the lowest free number: fd
}

}  // namespace Harness
