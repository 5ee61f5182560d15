// Output files that appear whole or not at all: screenshots, recorded frames, the
// trace, videos.
//
// - A target that is a regular file, or that does not exist yet, is written to a
//   temporary file in the target's own folder (".NAME.tmp-...") which Commit()
//   renames over the target. A failed write, a failed close or Abandon() removes the
//   temporary file: the target stays exactly as it was (or absent).
// - A target that exists and is not a regular file (a device such as /dev/null or
//   /dev/full, a FIFO) is written in place, and so is "-" (standard output) where the
//   caller allows it. Such a target is never removed, truncated or replaced.
// - A symbolic link to a regular file is followed: the file it names is replaced, the
//   link stays.
// Every write and the close are checked. The first failure is kept as one reason
// (the system's words, e.g. "No space left on device"); later calls fail with it.
//
// A library that opens files by name (FFmpeg's avio, for example) writes to path()
// between Open() and Commit()/Abandon(): the temporary file, or the target itself
// when it is written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Harness {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons an output that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the output for `target`; "-" is standard output when `allowStandardOutput`
  // (otherwise a file named "-"). False with the reason in error().
  bool Open(const std::string& target, bool allowStandardOutput = false);

  // Writes all of `data` (valid between Open and Commit). The first failure abandons
  // the output and returns false.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }

  // Completes the output short of its name: closes it, the close checked. Commit()
  // then only puts it under the target's name. False (and nothing changed) on failure.
  bool Close();
  // Finishes the output: closes it (unless Close() did) and, unless written in place,
  // renames the temporary file over the target. False (and nothing changed) on any
  // failure.
  bool Commit();
  // Drops the output: the temporary file is removed, the target left as it was.
  void Abandon();

  bool isOpen() const { return fd_ >= 0; }
  bool inPlace() const { return inPlace_; }
  // Written through standard output ("-", /dev/stdout, /dev/fd/1).
  bool standardOutput() const { return standardOutput_; }
  // Where the bytes go: the temporary file, or the target itself when in place
  // ("/dev/fd/N" for standard output).
  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  int descriptor() const { return fd_; }
  // Why the last call failed, in one line.
  const std::string& error() const { return error_; }

  // What can be known before anything is written: false with a one-line reason when
  // `target` could not be written (its folder is missing or not writable, it is a
  // folder, a device that refuses writing).
  static bool Check(const std::string& target, bool allowStandardOutput, std::string* reason);

  // True when `a` and `b` name the same file, written by both (a device or "-" may be
  // shared: nothing is replaced there).
  static bool SameTarget(const std::string& a, const std::string& b);

  // Open, Write, Commit in one: the whole of `data` as `target`.
  static bool WriteWhole(const std::string& target, const void* data, size_t size, std::string* reason);

 private:
  void Fail(const std::string& reason);

  int fd_ = -1;
  bool closed_ = false;
  bool standardOutput_ = false;
  bool inPlace_ = false;
  std::string target_;  // as given
  std::string final_;   // what Commit renames over (the symbolic link's file)
  std::string path_;
  std::string error_;
};

// Writes straight RGBA rows, top row first, as an 8-bit PNG file through an
// OutputFile: the file appears whole or the target is left as it was.
bool WritePNGFile(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no output
// file takes its number and the program's messages never land inside an output.
void OpenClosedStandardStreams();

}  // namespace Harness
