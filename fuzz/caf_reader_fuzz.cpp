// libFuzzer target for the Core Audio Format reader: any bytes as a file, opened,
// described and read whole the way the sound engine's loader does it.
#include "Platform/AudioFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace Platform;

namespace {

// One in-memory file for the whole run, rewritten for every input.
int MemoryFile() {
  static int fd = memfd_create("caf-fuzz", MFD_CLOEXEC);
  return fd;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "reader contract broken: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  std::string path = "/proc/self/fd/" + std::to_string(fd);

  AudioFileID file = nullptr;
  OSStatus status = AudioFileOpen(path.c_str(), &file);
  Check((status == 0) == (file != nullptr), "a handle exactly when the open succeeds");
  if (status != 0) return 0;

  AudioStreamBasicDescription format;
  UInt32 formatSize = sizeof format;
  Check(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &formatSize, &format) == 0, "format");
  UInt64 byteCount = 0;
  UInt32 countSize = sizeof byteCount;
  Check(AudioFileGetProperty(file, kAudioFilePropertyAudioDataByteCount, &countSize, &byteCount) == 0,
        "byte count");
  Check(byteCount <= size && byteCount <= kAudioFileMaxDataBytes, "data inside the file");
  Check(format.mSampleRate >= 1.0 && format.mSampleRate <= 2147483647.0, "usable rate");
  Check(format.mChannelsPerFrame > 0, "channels");

  // The loader's way: one block of the reported size, one read.
  auto bytes = UInt32(byteCount);
  void* block = malloc(bytes ? bytes : 1);
  UInt32 read = bytes;
  Check(AudioFileReadBytes(file, false, 0, &read, block) == 0, "read");
  Check(read == bytes, "the whole data is read");
  // Reads past the end return nothing rather than failing.
  UInt32 beyond = 16;
  uint8_t scratch[16];
  Check(AudioFileReadBytes(file, false, SInt64(byteCount), &beyond, scratch) == 0 && beyond == 0, "at end");
  free(block);
  Check(AudioFileClose(file) == 0, "close");
  return 0;
}
