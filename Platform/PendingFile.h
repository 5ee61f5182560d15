// PendingFile: an output written under a hidden temporary name beside its target
// and renamed over the target only when complete, so that a failure never leaves a
// half-written file under the name asked for. A target that exists and is not a
// regular file (a device such as /dev/null, a FIFO) is written in place and never
// removed.
#pragma once

#include <string>

namespace Platform {

class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Makes the temporary file (empty); false with "cannot write TARGET: reason".
  bool create(const std::string& target, std::string* error);
  // The name to write to until commit.
  const std::string& path() const { return path_; }
  // Puts the written file under the target's name; false with a one-line reason.
  bool commit(std::string* error);
  // Removes what was written (nothing for a target written in place).
  void discard();

 private:
  std::string target_, path_;
  bool inPlace_ = false;
};

// Writes `text` to `target` through a PendingFile, every write and the close
// checked; false with a one-line reason.
bool WriteWholeFile(const std::string& target, const std::string& text, std::string* error);

}  // namespace Platform
