// Loading one CAF file into an OpenAL buffer, and the two extension look-ups.
#include "AudioSupport/SoundEngineInternal.h"

#include <AL/alext.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

using namespace Platform;

namespace {

// The OpenAL format of a layout, or 4 (no OpenAL format) for anything else.
ALenum OpenALFormat(const AudioStreamBasicDescription& format) {
  if (format.mFormatID != kAudioFormatLinearPCM) return kSoundEngineUnsupportedFormat;
  bool mono = format.mChannelsPerFrame == 1, stereo = format.mChannelsPerFrame == 2;
  if (format.mBitsPerChannel == 8 && mono) return AL_FORMAT_MONO8;
  if (format.mBitsPerChannel == 8 && stereo) return AL_FORMAT_STEREO8;
  if (format.mBitsPerChannel == 16 && mono) return AL_FORMAT_MONO16;
  if (format.mBitsPerChannel == 16 && stereo) return AL_FORMAT_STEREO16;
  return kSoundEngineUnsupportedFormat;
}

// Eight-bit CAF samples are signed; OpenAL's 8-bit formats are unsigned.
void MakeUnsigned8(void* samples, UInt32 bytes) {
  auto* p = static_cast<uint8_t*>(samples);
  for (UInt32 i = 0; i < bytes; ++i) p[i] ^= 0x80;
}

}  // namespace

OSStatus OpenFile(const char* path, AudioFileID& file) {
  if (!path || !*path) return kSoundEngineNoFileURL;
  OSStatus status = AudioFileOpen(path, &file);
  if (status) printf("%s: %d\n", "Error opening file", status);
  return status;
}

OSStatus LoadFileDataInfo(const char* path, AudioFileID& file, AudioStreamBasicDescription& format,
                          UInt64& byteCount) {
  OSStatus status = OpenFile(path, file);
  if (status) {
    printf("%s: %d\n", "Error opening file", status);
    return status;
  }
  UInt32 size = sizeof format;
  if ((status = AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format))) {
    printf("%s: %d\n", "Error getting file format", status);
    return status;
  }
  size = sizeof byteCount;
  if ((status = AudioFileGetProperty(file, kAudioFilePropertyAudioDataByteCount, &size, &byteCount))) {
    printf("%s: %d\n", "Error getting file data size", status);
    return status;
  }
  return 0;
}

OSStatus SoundEngineEffect::LoadFileData(const char* path, void*& samples, UInt32& sampleBytes,
                                         ALuint& bufferName) {
  AudioFileID file = nullptr;
  AudioStreamBasicDescription format{};
  UInt64 byteCount = 0;
  OSStatus status = LoadFileDataInfo(path, file, format, byteCount);
  sampleBytes = UInt32(byteCount);  // the reader never reports more than 31 bits

  // Failure exit: the step's line, then the file and the block go.
  enum Radix { kNoLine, kDecimal, kHex };
  auto fail = [&](const char* message, Radix radix) {
    if (radix != kNoLine) printf(radix == kHex ? "%s: %x\n" : "%s: %d\n", message, status);
    if (file) AudioFileClose(file);
    free(samples);
    samples = nullptr;
    return status;
  };
  if (status) return fail("Error loading file info", kDecimal);

  // The whole data in one block and one read; the block's size is what was read.
  samples = malloc(sampleBytes ? sampleBytes : 1);
  if (!samples) status = -ENOMEM;
  else status = AudioFileReadBytes(file, false, 0, &sampleBytes, samples);
  if (status) return fail("Error reading file data", kDecimal);

  // Only little-endian linear PCM of more than 8 bits can be played.
  bool littleEndianPCM = format.mFormatID == kAudioFormatLinearPCM &&
                         !(format.mFormatFlags & kLinearPCMFlagIsBigEndian);
  if (!littleEndianPCM && format.mBitsPerChannel > 8) {
    status = kSoundEngineUnsupportedFormat;
    return fail(nullptr, kNoLine);
  }

  alGenBuffers(1, &bufferName);
  if ((status = alGetError())) return fail("Error generating buffer\n", kHex);

  if (format.mFormatID == kAudioFormatLinearPCM && format.mBitsPerChannel == 8 &&
      (format.mFormatFlags & kLinearPCMFlagIsSignedInteger))
    MakeUnsigned8(samples, sampleBytes);
  auto rate = int(format.mSampleRate);  // the reader keeps the rate inside int's range
  alBufferDataStaticProc(int(bufferName), OpenALFormat(format), samples, int(sampleBytes), rate);
  if ((status = alGetError())) return fail("Error attaching data to buffer\n", kHex);

  AudioFileClose(file);
  return 0;
}

void alBufferDataStaticProc(int buffer, int format, void* data, int size, int frequency) {
  static PFNALBUFFERDATASTATICPROC proc = nullptr;
  if (!proc) proc = reinterpret_cast<PFNALBUFFERDATASTATICPROC>(alcGetProcAddress(nullptr, "alBufferDataStatic"));
  if (proc) proc(buffer, format, data, size, frequency);
  else alBufferData(ALuint(buffer), format, data, size, frequency);  // copies; the block stays ours
}

void alcMacOSXMixerOutputRateProc(double rate) {
  typedef ALvoid (*MixerOutputRateProc)(const ALdouble);
  static MixerOutputRateProc proc = nullptr;
  if (!proc) proc = reinterpret_cast<MixerOutputRateProc>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
  if (proc) proc(rate);
}
