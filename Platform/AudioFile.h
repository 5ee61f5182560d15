// Audio file: our own Core Audio Format (CAF) reader behind open / describe / read /
// close, the desktop stand-in for the phone's audio file service.
//
// Open walks the whole chunk list once against the real file size and refuses a
// file it cannot describe; afterwards only the format and the audio data are kept.
// No size field is trusted: every chunk must lie inside the file, the data may not
// exceed kAudioFileMaxDataBytes, and the reader itself allocates nothing but the
// handle. Every call returns a status (0 success) and never throws.
#pragma once

#include <cstdint>

namespace Platform {

typedef int32_t OSStatus;
typedef uint32_t UInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef uint32_t AudioFilePropertyID;

// The format of a file's audio data as the loader sees it (40 bytes).
struct AudioStreamBasicDescription {
  double mSampleRate;         // frames per second
  UInt32 mFormatID;           // four characters, e.g. 'lpcm'
  UInt32 mFormatFlags;        // linear PCM: the kLinearPCMFlag* bits below
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;      // 0 unless linear PCM
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "the loader reads the description whole");

constexpr UInt32 FourCC(const char (&code)[5]) {
  return (UInt32(uint8_t(code[0])) << 24) | (UInt32(uint8_t(code[1])) << 16) |
         (UInt32(uint8_t(code[2])) << 8) | UInt32(uint8_t(code[3]));
}

constexpr UInt32 kAudioFormatLinearPCM = FourCC("lpcm");

// In-memory linear PCM flags. On disk CAF uses bit 2 for little-endian samples;
// the reader translates so that here bit 2 marks big-endian samples.
constexpr UInt32 kLinearPCMFlagIsFloat = 1u << 0;
constexpr UInt32 kLinearPCMFlagIsBigEndian = 1u << 1;
constexpr UInt32 kLinearPCMFlagIsSignedInteger = 1u << 2;  // CAF integers are always signed
constexpr UInt32 kLinearPCMFlagIsPacked = 1u << 3;

constexpr AudioFilePropertyID kAudioFilePropertyDataFormat = FourCC("dfmt");          // AudioStreamBasicDescription
constexpr AudioFilePropertyID kAudioFilePropertyAudioDataByteCount = FourCC("bcnt");  // UInt64

// Largest audio data the reader hands out: far past any sound the show plays (a
// minute of 48 kHz 16-bit stereo is 11 MB), so that a huge or sparse file is refused
// before it is read; OpenAL's own limit (signed 32-bit sizes) lies far above.
constexpr UInt64 kAudioFileMaxDataBytes = 64 << 20;

// Statuses of this reader (negative, so they never meet the sound engine's own
// codes 1 to 5 or an OpenAL error).
enum : OSStatus {
  kAudioFileOpenError = -1101,             // no such file, unreadable, or not a regular file
  kAudioFileNotCAFError = -1102,           // no 'caff' version 1 header
  kAudioFileMalformedError = -1103,        // truncated chunk, size past the end, bad desc or data chunk
  kAudioFileNoDescriptionError = -1104,    // no 'desc' chunk
  kAudioFileNoDataError = -1105,           // no 'data' chunk
  kAudioFileTooLargeError = -1106,         // audio data above kAudioFileMaxDataBytes
  kAudioFileBadFormatError = -1107,        // a description no loader can use (rate, channels)
  kAudioFileUnknownPropertyError = -1108,
  kAudioFileBadPropertySizeError = -1109,
  kAudioFileReadError = -1110,             // the read itself failed
  kAudioFileInvalidHandleError = -1111,    // null handle or null argument
};

struct OpaqueAudioFileID;
typedef OpaqueAudioFileID* AudioFileID;

// Opens the CAF file at `path` read-only and checks its chunks. On success
// *outFile is the open handle; on failure it is null.
OSStatus AudioFileOpen(const char* path, AudioFileID* outFile);

// Copies one property (kAudioFilePropertyDataFormat, kAudioFilePropertyAudioDataByteCount)
// into outData; *ioDataSize must be exactly the property's size.
OSStatus AudioFileGetProperty(AudioFileID file, AudioFilePropertyID property, UInt32* ioDataSize,
                              void* outData);

// Reads up to *ioNumBytes bytes of audio data starting at byte startingByte of the
// data; *ioNumBytes becomes the count read, which is short only at the data's end.
// useCache is accepted for the caller's habit and ignored.
OSStatus AudioFileReadBytes(AudioFileID file, bool useCache, SInt64 startingByte, UInt32* ioNumBytes,
                            void* outBuffer);

// Closes the handle; closing null is an error status and does nothing.
OSStatus AudioFileClose(AudioFileID file);

}  // namespace Platform
