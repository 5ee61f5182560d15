// Core Audio Format reader: big-endian chunks after an 8-byte 'caff' header,
// each chunk a four-character type, a signed 64-bit size and its body.
#include "Platform/AudioFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// An open file: the descriptor it owns until AudioFileClose, and what ParseChunks learned.
// dataBytes is fixed at open, so later reads can find less.
struct Platform::OpaqueAudioFileID {
  int fd;
  UInt64 dataOffset;  // file offset of the first audio byte
  UInt64 dataBytes;   // audio bytes available from dataOffset
  AudioStreamBasicDescription format;
};

namespace Platform {
namespace {

constexpr UInt32 kChunkDesc = FourCC("desc");
constexpr UInt32 kChunkData = FourCC("data");
constexpr UInt64 kFileHeaderBytes = 8;
constexpr UInt64 kChunkHeaderBytes = 12;
constexpr UInt64 kDescBytes = 32;
// A data chunk's body opens with a 4-byte edit count, which is skipped and is not audio.
constexpr UInt64 kEditCountBytes = 4;

// On-disk linear PCM flags.
constexpr UInt32 kCAFFlagIsFloat = 1u << 0;
constexpr UInt32 kCAFFlagIsLittleEndian = 1u << 1;

UInt32 BigEndian32(const uint8_t* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

UInt64 BigEndian64(const uint8_t* p) {
  return (UInt64(BigEndian32(p)) << 32) | BigEndian32(p + 4);
}

// Reads exactly `size` bytes at `offset`; false on an error or a short file.
bool ReadExactly(int fd, UInt64 offset, void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // A short read goes on from where it stopped and an interrupted one is retried; 0 means the
    // end of the file, a failure here.
    ssize_t got = pread(fd, out, size, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += UInt64(got);
    size -= size_t(got);
  }
  return true;
}

// Turns the 32-byte 'desc' body into the in-memory description.
OSStatus ParseDescription(const uint8_t* body, AudioStreamBasicDescription& format) {
  // The rate is a 64-bit float stored big-endian: its bits are put in order as an integer and
  // copied, since a cast would convert the number instead.
  UInt64 rateBits = BigEndian64(body);
  double rate;
  std::memcpy(&rate, &rateBits, sizeof rate);
  format = AudioStreamBasicDescription{};
  format.mSampleRate = rate;
  format.mFormatID = BigEndian32(body + 8);
  format.mFormatFlags = BigEndian32(body + 12);
  format.mBytesPerPacket = BigEndian32(body + 16);
  format.mFramesPerPacket = BigEndian32(body + 20);
  format.mChannelsPerFrame = BigEndian32(body + 24);
  format.mBitsPerChannel = BigEndian32(body + 28);
  // The loader turns the rate into a signed 32-bit frequency.
  if (!std::isfinite(rate) || rate < 1.0 || rate > 2147483647.0) return kAudioFileBadFormatError;
  if (format.mChannelsPerFrame == 0) return kAudioFileBadFormatError;
  // Other formats succeed with their flags as stored and mBytesPerFrame 0.
  if (format.mFormatID != kAudioFormatLinearPCM) return 0;

  // For example, stored flags of 2 with 16 bits, 2 channels and 4 bytes a packet become signed
  // integer (4) plus packed (8), 12; stored flags of 0 add big-endian (2) and give 14.
  UInt32 disk = format.mFormatFlags;
  UInt32 flags = 0;
  if (disk & kCAFFlagIsFloat) flags |= kLinearPCMFlagIsFloat;
  else flags |= kLinearPCMFlagIsSignedInteger;
  if (!(disk & kCAFFlagIsLittleEndian)) flags |= kLinearPCMFlagIsBigEndian;
  // One factor on each side is widened to 64 bits, so large values from the file cannot wrap into
  // a false match.
  if (UInt64(format.mBitsPerChannel) * format.mChannelsPerFrame == UInt64(format.mBytesPerPacket) * 8)
    flags |= kLinearPCMFlagIsPacked;
  format.mFormatFlags = flags;
  if (format.mFramesPerPacket == 1) format.mBytesPerFrame = format.mBytesPerPacket;
  return 0;
}

// Walks the chunk list of an open file of `fileSize` bytes into `file`.
OSStatus ParseChunks(OpaqueAudioFileID& file, UInt64 fileSize) {
  uint8_t header[kChunkHeaderBytes];
  if (fileSize < kFileHeaderBytes || !ReadExactly(file.fd, 0, header, kFileHeaderBytes))
    return kAudioFileNotCAFError;
  if (BigEndian32(header) != FourCC("caff") || header[4] != 0 || header[5] != 1)
    return kAudioFileNotCAFError;

  // The description and the data may come in either order, so a missing one is reported only after
  // the walk.
  bool haveDesc = false, haveData = false;
  UInt64 offset = kFileHeaderBytes;
  while (offset < fileSize) {
    // offset never passes fileSize, so the subtraction cannot wrap. One to 11 stray bytes after
    // the last chunk make the file malformed.
    if (fileSize - offset < kChunkHeaderBytes || !ReadExactly(file.fd, offset, header, kChunkHeaderBytes))
      return kAudioFileMalformedError;
    UInt32 type = BigEndian32(header);
    auto size = SInt64(BigEndian64(header + 4));
    offset += kChunkHeaderBytes;
    UInt64 room = fileSize - offset;
    // Only the data chunk may say -1: it then runs to the end of the file.
    bool toEnd = size == -1 && type == kChunkData;
    // Comparing with the room left, rather than adding size to offset, keeps a huge size from
    // overflowing.
    if (!toEnd && (size < 0 || UInt64(size) > room)) return kAudioFileMalformedError;
    // With 4000 bytes left, a data size of -1 gives a body of 4000 and so 3996 bytes of audio.
    UInt64 bodyBytes = toEnd ? room : UInt64(size);

    if (type == kChunkDesc) {
      uint8_t body[kDescBytes];
      // A second description is refused; a longer one passes, with only its first 32 bytes read.
      if (haveDesc || bodyBytes < kDescBytes || !ReadExactly(file.fd, offset, body, kDescBytes))
        return kAudioFileMalformedError;
      if (OSStatus status = ParseDescription(body, file.format)) return status;
      haveDesc = true;
    } else if (type == kChunkData) {
      if (haveData || bodyBytes < kEditCountBytes) return kAudioFileMalformedError;
      file.dataOffset = offset + kEditCountBytes;
      file.dataBytes = bodyBytes - kEditCountBytes;
      haveData = true;
    }
    // Chunks of other types are stepped over unread.
    offset += bodyBytes;
  }
  if (!haveDesc) return kAudioFileNoDescriptionError;
  if (!haveData) return kAudioFileNoDataError;
  if (file.dataBytes > kAudioFileMaxDataBytes) return kAudioFileTooLargeError;
  return 0;
}

// Opens a regular file without blocking on FIFOs or devices.
int OpenRegularFile(const char* path, UInt64& size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info;
  // Checking the open descriptor, not the path, makes sure the file judged is the one that will be
  // read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  size = UInt64(info.st_size);
  return fd;
}

}  // namespace

OSStatus AudioFileOpen(const char* path, AudioFileID* outFile) {
  if (!outFile) return kAudioFileInvalidHandleError;
  *outFile = nullptr;
  if (!path) return kAudioFileInvalidHandleError;
  UInt64 fileSize = 0;
  int fd = OpenRegularFile(path, fileSize);
  if (fd < 0) return kAudioFileOpenError;

  auto* file = new OpaqueAudioFileID{fd, 0, 0, {}};
  if (OSStatus status = ParseChunks(*file, fileSize)) {
    // The handle already owns fd, so closing it releases both.
    AudioFileClose(file);
    return status;
  }
  *outFile = file;
  return 0;
}

OSStatus AudioFileGetProperty(AudioFileID file, AudioFilePropertyID property, UInt32* ioDataSize,
                              void* outData) {
  if (!file || !ioDataSize || !outData) return kAudioFileInvalidHandleError;
  const void* value;
  UInt32 size;
  if (property == kAudioFilePropertyDataFormat) {
    value = &file->format;
    size = sizeof file->format;
  } else if (property == kAudioFilePropertyAudioDataByteCount) {
    value = &file->dataBytes;
    size = sizeof file->dataBytes;
  } else {
    return kAudioFileUnknownPropertyError;
  }
  // Only an exact size is accepted, 40 bytes for the format or 8 for the byte count, so the copy
  // neither overruns a buffer of that size nor leaves part of it unset.
  if (*ioDataSize != size) return kAudioFileBadPropertySizeError;
  std::memcpy(outData, value, size);
  return 0;
}

OSStatus AudioFileReadBytes(AudioFileID file, bool /*useCache*/, SInt64 startingByte, UInt32* ioNumBytes,
                            void* outBuffer) {
  if (!file || !ioNumBytes || (!outBuffer && *ioNumBytes > 0) || startingByte < 0)
    return kAudioFileInvalidHandleError;
  UInt64 start = UInt64(startingByte);
  UInt64 wanted = *ioNumBytes;
  // A start at or past the end leaves 0 bytes and still succeeds. With 1000 bytes of audio, a
  // start of 900 and 256 wanted, 100 are read.
  UInt64 available = start < file->dataBytes ? file->dataBytes - start : 0;
  if (wanted > available) wanted = available;

  // The file may have shrunk since it was opened: stop at its real end.
  auto* out = static_cast<uint8_t*>(outBuffer);
  UInt64 done = 0;
  while (done < wanted) {
    ssize_t got = pread(file->fd, out + done, size_t(wanted - done), off_t(file->dataOffset + start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *ioNumBytes = UInt32(done);
      // Bytes read before the failure are in the buffer and counted.
      return kAudioFileReadError;
    }
    if (got == 0) break;
    done += UInt64(got);
  }
  *ioNumBytes = UInt32(done);
  return 0;
}

// The handle is freed here and must not be used again.
OSStatus AudioFileClose(AudioFileID file) {
  if (!file) return kAudioFileInvalidHandleError;
  close(file->fd);
  delete file;
  return 0;
}

}  // namespace Platform
