// The CAF reader (Platform/AudioFile) on hand-built files, and the sound engine's
// loader on top of it with the real OpenAL Soft (null driver).
#include "AudioSupport/SoundEngineInternal.h"
#include "CafFixture.h"
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

using namespace Platform;
using namespace caftest;

namespace {

constexpr uint32_t kSigned = kLinearPCMFlagIsSignedInteger;
constexpr uint32_t kPacked = kLinearPCMFlagIsPacked;
constexpr uint32_t kBig = kLinearPCMFlagIsBigEndian;

// The values run 1, 8, 15 and so on, and none repeats within 256 bytes, so a read from the wrong
// offset shows up as a mismatch.
Bytes Audio(size_t n) {
  Bytes audio(n);
  for (size_t i = 0; i < n; ++i) audio[i] = uint8_t(i * 7 + 1);
  return audio;
}

// A file with a desc and a data chunk whose size field says `dataSize`.
Bytes WithDataSize(int64_t dataSize, size_t audioBytes = 16) {
  // The size field counts the 4-byte edit count in front of the audio, so the true size for 16
  // audio bytes is 20. The body is written in full whatever the field says.
  Bytes file = FileHeader();
  Chunk(file, "desc", DescBody(Pcm(16, 1)));
  Chunk(file, "data", DataBody(Audio(audioBytes)), dataSize);
  return file;
}

Bytes WithoutData() {
  Bytes file = FileHeader();
  Chunk(file, "desc", DescBody(Pcm(16, 1)));
  return file;
}

// The container around the description is well formed, so a refusal can only come from the
// description itself.
Bytes WithDesc(const Desc& desc) {
  return MakeCaf(desc, Audio(16));
}

// The count includes the directory's own entries and the descriptor opendir holds. These are the
// same at each call, so only the difference between two counts means anything.
int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// The fields after the status are compared for good files only; the bad ones leave them at their
// defaults.
struct ReaderCase {
  const char* name;
  Bytes file;
  OSStatus status;
  // Expected facts of a good file.
  uint32_t formatID = kAudioFormatLinearPCM;
  uint32_t flags = 0;
  uint32_t channels = 0;
  uint32_t bits = 0;
  uint64_t bytes = 0;
};

std::vector<ReaderCase> GoodFiles() {
  Bytes extraChunks = FileHeader();
  Chunk(extraChunks, "free", Bytes(10, 0));
  Chunk(extraChunks, "data", DataBody(Audio(6)));
  Chunk(extraChunks, "info", Bytes(3, 9));
  Chunk(extraChunks, "desc", DescBody(Pcm(16, 1)));
  Bytes toEnd = FileHeader();
  Chunk(toEnd, "desc", DescBody(Pcm(16, 2)));
  // The length has to come from the file: 24 bytes follow the chunk header, less the 4 of the edit
  // count, which leaves 20.
  Chunk(toEnd, "data", DataBody(Audio(20)), -1);
  Desc floats{48000, "lpcm", kDiskFloat | kDiskLittleEndian, 4, 1, 1, 32};
  Desc compressed{44100, "aac ", 0, 0, 1024, 2, 0};
  // The file marks little-endian data and the reader reports big-endian data, so the expected bit
  // is the inverse of the one on disk. PCM also gains the packed flag. The compressed file has no
  // flag set and must still report 0, not big-endian.
  return {
      {"16-bit little-endian mono", MakeCaf(Pcm(16, 1), Audio(100)), 0, kAudioFormatLinearPCM, kSigned | kPacked, 1, 16, 100},
      {"16-bit big-endian stereo", MakeCaf(Pcm(16, 2, false), Audio(64)), 0, kAudioFormatLinearPCM, kBig | kSigned | kPacked, 2, 16, 64},
      {"8-bit mono", MakeCaf(Pcm(8, 1, false), Audio(5)), 0, kAudioFormatLinearPCM, kBig | kSigned | kPacked, 1, 8, 5},
      {"24-bit three channels", MakeCaf(Pcm(24, 3), Audio(18)), 0, kAudioFormatLinearPCM, kSigned | kPacked, 3, 24, 18},
      {"32-bit float", MakeCaf(floats, Audio(8)), 0, kAudioFormatLinearPCM, kLinearPCMFlagIsFloat | kPacked, 1, 32, 8},
      {"compressed: flags untouched", MakeCaf(compressed, Audio(9)), 0, FourCC("aac "), 0, 2, 0, 9},
      {"empty data", MakeCaf(Pcm(16, 1), {}), 0, kAudioFormatLinearPCM, kSigned | kPacked, 1, 16, 0},
      {"data before desc, unknown chunks skipped", extraChunks, 0, kAudioFormatLinearPCM, kSigned | kPacked, 1, 16, 6},
      {"data size -1 runs to the end", toEnd, 0, kAudioFormatLinearPCM, kSigned | kPacked, 2, 16, 20},
  };
}

std::vector<ReaderCase> BadFiles() {
  Bytes good = MakeCaf(Pcm(16, 1), Audio(16));
  Bytes riff = good;
  // Only the first four bytes change; the rest stays a valid file, so the container type alone
  // causes the refusal.
  std::memcpy(riff.data(), "RIFF", 4);
  Bytes truncatedHeader = FileHeader();
  // Five bytes hold the type and the first byte of the size, where a whole chunk header takes 12.
  truncatedHeader.insert(truncatedHeader.end(), {'d', 'e', 's', 'c', 0});
  Bytes truncatedDesc = FileHeader();
  Chunk(truncatedDesc, "desc", DescBody(Pcm(16, 1)));
  // The chunk still declares its full size, so its body now runs 5 bytes past the end of the file.
  truncatedDesc.resize(truncatedDesc.size() - 5);
  Bytes shortDesc = FileHeader();
  Bytes descBody = DescBody(Pcm(16, 1));
  // Here the chunk's size agrees with its body, but 24 bytes cannot hold the 32 of a description.
  // This tests the minimum size, where the file above tests the end of the file.
  Chunk(shortDesc, "desc", Bytes(descBody.begin(), descBody.begin() + 24));
  Chunk(shortDesc, "data", DataBody(Audio(4)));
  Bytes twoDescs = FileHeader();
  Chunk(twoDescs, "desc", DescBody(Pcm(16, 1)));
  Chunk(twoDescs, "desc", DescBody(Pcm(16, 2)));
  Chunk(twoDescs, "data", DataBody(Audio(4)));
  Bytes twoDatas = good;
  Chunk(twoDatas, "data", DataBody(Audio(4)));
  Bytes noEditCount = FileHeader();
  Chunk(noEditCount, "desc", DescBody(Pcm(16, 1)));
  // One byte short of the edit count: taking 4 from 3 leaves no valid audio length.
  Chunk(noEditCount, "data", Bytes(3, 0));
  Bytes minusOneElsewhere = FileHeader();
  Chunk(minusOneElsewhere, "desc", DescBody(Pcm(16, 1)));
  Chunk(minusOneElsewhere, "data", DataBody(Audio(4)));
  // Size -1 has a meaning for the data chunk only. A complete desc and data come first, so nothing
  // else can be the reason for the refusal.
  Chunk(minusOneElsewhere, "free", Bytes(4, 0), -1);
  Bytes noDesc = FileHeader();
  Chunk(noDesc, "data", DataBody(Audio(4)));
  Bytes trailingJunk = good;
  trailingJunk.insert(trailingJunk.end(), {1, 2, 3});
  Desc zeroRate = Pcm(16, 1), hugeRate = Pcm(16, 1), nanRate = Pcm(16, 1), infRate = Pcm(16, 1);
  zeroRate.rate = 0;
  hugeRate.rate = 1e12;
  // NaN fails every comparison, so a range check that only asks whether the rate is too low or too
  // high would let it through.
  nanRate.rate = std::numeric_limits<double>::quiet_NaN();
  infRate.rate = std::numeric_limits<double>::infinity();
  Desc noChannels = Pcm(16, 1);
  noChannels.channels = 0;
  // A declared 4 + 16 would fit exactly, so 4 + 16 + 1 is the smallest overrun. INT64_MAX would
  // overflow if it were added to a file offset, and -2 and INT64_MIN show that not every negative
  // size means "to the end". A file with neither desc nor data reports the missing description.
  return {
      {"empty file", {}, kAudioFileNotCAFError},
      {"header cut short", Bytes(good.begin(), good.begin() + 6), kAudioFileNotCAFError},
      {"another container", riff, kAudioFileNotCAFError},
      {"version 2", FileHeader(2), kAudioFileNotCAFError},
      {"header only", FileHeader(), kAudioFileNoDescriptionError},
      {"chunk header cut short", truncatedHeader, kAudioFileMalformedError},
      {"desc body cut short", truncatedDesc, kAudioFileMalformedError},
      {"desc chunk too small", shortDesc, kAudioFileMalformedError},
      {"two desc chunks", twoDescs, kAudioFileMalformedError},
      {"two data chunks", twoDatas, kAudioFileMalformedError},
      {"data without its edit count", noEditCount, kAudioFileMalformedError},
      {"data size one past the end", WithDataSize(4 + 16 + 1), kAudioFileMalformedError},
      {"data size 2^40", WithDataSize(int64_t(1) << 40), kAudioFileMalformedError},
      {"data size INT64_MAX", WithDataSize(std::numeric_limits<int64_t>::max()), kAudioFileMalformedError},
      {"data size -2", WithDataSize(-2), kAudioFileMalformedError},
      {"data size INT64_MIN", WithDataSize(std::numeric_limits<int64_t>::min()), kAudioFileMalformedError},
      {"size -1 on another chunk", minusOneElsewhere, kAudioFileMalformedError},
      {"trailing bytes shorter than a chunk header", trailingJunk, kAudioFileMalformedError},
      {"no desc chunk", noDesc, kAudioFileNoDescriptionError},
      {"no data chunk", WithoutData(), kAudioFileNoDataError},
      {"sample rate 0", WithDesc(zeroRate), kAudioFileBadFormatError},
      {"sample rate 1e12", WithDesc(hugeRate), kAudioFileBadFormatError},
      {"sample rate NaN", WithDesc(nanRate), kAudioFileBadFormatError},
      {"sample rate infinite", WithDesc(infRate), kAudioFileBadFormatError},
      {"no channels", WithDesc(noChannels), kAudioFileBadFormatError},
  };
}

TEST(AudioFile, DescribesEveryGoodLayout) {
  for (const ReaderCase& c : GoodFiles()) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTemp("good.caf", c.file);
    AudioFileID file = nullptr;
    ASSERT_EQ(AudioFileOpen(path.c_str(), &file), 0);
    ASSERT_NE(file, nullptr);
    AudioStreamBasicDescription format;
    UInt32 size = sizeof format;
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format), 0);
    EXPECT_EQ(format.mFormatID, c.formatID);
    EXPECT_EQ(format.mFormatFlags, c.flags);
    EXPECT_EQ(format.mChannelsPerFrame, c.channels);
    EXPECT_EQ(format.mBitsPerChannel, c.bits);
    UInt64 bytes = 0;
    // The size must match the property exactly, so it is set anew from the description's 40 bytes
    // to the count's 8.
    size = sizeof bytes;
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyAudioDataByteCount, &size, &bytes), 0);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(AudioFileClose(file), 0);
  }
}

TEST(AudioFile, ReportsTheDescriptionFieldsAndTheRateExactly) {
  // The fraction .75 is exact in binary, so the rate can be compared for equality, and a reader
  // that went through an integer would fail. Two channels of 16 bits make a 4-byte frame, with one
  // frame to a packet.
  Desc desc = Pcm(16, 2, true, 22050.75);
  std::string path = WriteTemp("rate.caf", MakeCaf(desc, Audio(8)));
  AudioFileID file;
  ASSERT_EQ(AudioFileOpen(path.c_str(), &file), 0);
  AudioStreamBasicDescription format;
  UInt32 size = sizeof format;
  ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format), 0);
  EXPECT_EQ(format.mSampleRate, 22050.75);
  EXPECT_EQ(format.mBytesPerPacket, 4u);
  EXPECT_EQ(format.mFramesPerPacket, 1u);
  EXPECT_EQ(format.mBytesPerFrame, 4u);
  EXPECT_EQ(format.mReserved, 0u);
  AudioFileClose(file);
}

TEST(AudioFile, RefusesEveryBadFileWithItsStatusAndKeepsNoHandle) {
  int descriptors = OpenDescriptorCount();
  for (const ReaderCase& c : BadFiles()) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTemp("bad.caf", c.file);
    // The handle starts as a non-null address that is never used as a file, so the null found
    // below proves that a failed open writes it.
    AudioFileID file = reinterpret_cast<AudioFileID>(&descriptors);
    EXPECT_EQ(AudioFileOpen(path.c_str(), &file), c.status);
    EXPECT_EQ(file, nullptr);
  }
  // One count around the whole table: a descriptor leaked by any of the refusals would raise it.
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(AudioFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  std::string fifo = (TempDir() / "fifo.caf").string();
  // A plain open for reading waits on a FIFO until a writer comes, and none does here. A reader
  // that did so would hang this test rather than fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {{"missing", "/nonexistent/vespera.caf"}, {"a directory", TempDir().c_str()}, {"a FIFO", fifo.c_str()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFileID file;
    EXPECT_EQ(AudioFileOpen(c.path, &file), kAudioFileOpenError);
    EXPECT_EQ(file, nullptr);
  }
  AudioFileID file;
  EXPECT_EQ(AudioFileOpen(nullptr, &file), kAudioFileInvalidHandleError);
  EXPECT_EQ(AudioFileOpen(fifo.c_str(), nullptr), kAudioFileInvalidHandleError);
  // A FIFO left behind would make mkfifo fail if the same path were used again.
  unlink(fifo.c_str());
}

// A sparse file, so that no disk space is spent on the data.
TEST(AudioFile, RefusesDataTooLargeForOpenAL) {
  // With size -1 the data reaches as far as the file does, so growing the file is enough to grow
  // the data.
  std::string path = WriteTemp("huge.caf", WithDataSize(-1, 0));
  std::error_code error;
  // The headers, description and edit count take 8 + 44 + 12 + 4 = 68 bytes, so the 128 extra
  // leave the data 60 bytes over the limit.
  std::filesystem::resize_file(path, kAudioFileMaxDataBytes + 128, error);
  if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
  AudioFileID file;
  EXPECT_EQ(AudioFileOpen(path.c_str(), &file), kAudioFileTooLargeError);
  std::filesystem::remove(path);
}

TEST(AudioFile, PropertiesNeedTheirExactSizeAndAKnownName) {
  std::string path = WriteTemp("props.caf", MakeCaf(Pcm(16, 1), Audio(4)));
  AudioFileID file;
  ASSERT_EQ(AudioFileOpen(path.c_str(), &file), 0);
  uint8_t scratch[64] = {};
  // One byte less than the 40 of the description.
  UInt32 size = 39;
  EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, scratch), kAudioFileBadPropertySizeError);
  size = 4;
  EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyAudioDataByteCount, &size, scratch),
            kAudioFileBadPropertySizeError);
  // The right size for a byte count, so the next two calls can fail only on the unknown name and
  // on the null handle.
  size = 8;
  EXPECT_EQ(AudioFileGetProperty(file, FourCC("dura"), &size, scratch), kAudioFileUnknownPropertyError);
  EXPECT_EQ(AudioFileGetProperty(nullptr, kAudioFilePropertyAudioDataByteCount, &size, scratch),
            kAudioFileInvalidHandleError);
  EXPECT_EQ(AudioFileClose(file), 0);
  EXPECT_EQ(AudioFileClose(nullptr), kAudioFileInvalidHandleError);
}

TEST(AudioFile, ReadsWithinTheDataOnly) {
  Bytes audio = Audio(40);
  Bytes file = MakeCaf(Pcm(16, 1), audio);
  Chunk(file, "free", Bytes(16, 0xEE));  // bytes after the data that must never be read
  std::string path = WriteTemp("read.caf", file);
  AudioFileID handle;
  ASSERT_EQ(AudioFileOpen(path.c_str(), &handle), 0);

  // The count goes in as the bytes asked for and comes out as the bytes read. From 30, only 10 of
  // the 40 remain, so asking for 100 gives 10 and still succeeds. A negative start is an error,
  // and the count then keeps the 4 it came with.
  struct Case {
    const char* name;
    SInt64 start;
    UInt32 asked;
    OSStatus status;
    UInt32 read;
  } cases[] = {
      {"all of it", 0, 40, 0, 40},
      {"from the middle", 10, 8, 0, 8},
      {"more than there is", 30, 100, 0, 10},
      {"at the end", 40, 4, 0, 0},
      {"past the end", 1000, 4, 0, 0},
      {"nothing", 0, 0, 0, 0},
      {"before the start", -1, 4, kAudioFileInvalidHandleError, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Larger than the largest request, and zeroed so that a byte written past the count can be
    // seen.
    Bytes buffer(128, 0);
    UInt32 count = c.asked;
    EXPECT_EQ(AudioFileReadBytes(handle, false, c.start, &count, buffer.data()), c.status);
    EXPECT_EQ(count, c.read);
    if (c.status == 0 && c.read > 0) {
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.read, audio.begin() + c.start));
    }
    if (c.status == 0) {
      // In the read of 8 from offset 10, the next audio byte would be 18 * 7 + 1 = 127, so one
      // byte too many is caught.
      EXPECT_EQ(buffer[c.read], 0) << "wrote past the count";
    }
  }
  AudioFileClose(handle);
}

TEST(AudioFile, ReadsWhatRemainsWhenTheFileShrinksAfterOpening) {
  Bytes file = MakeCaf(Pcm(16, 1), Audio(100));
  std::string path = WriteTemp("shrink.caf", file);
  AudioFileID handle;
  ASSERT_EQ(AudioFileOpen(path.c_str(), &handle), 0);
  // The data chunk is last, so the cut takes 30 of its 100 bytes. The size found at opening is now
  // too large, and the read has to report the 70 it got as a success.
  std::filesystem::resize_file(path, file.size() - 30);
  Bytes buffer(100);
  UInt32 count = 100;
  EXPECT_EQ(AudioFileReadBytes(handle, false, 0, &count, buffer.data()), 0);
  EXPECT_EQ(count, 70u);
  AudioFileClose(handle);
}

// ---- The loader (SoundEngineEffect::LoadFileData) over the real OpenAL ----

class AudioLoader : public testing::Test {
 protected:
  // Runs before the first SetUp opens a device, so the choice of driver is already made by then.
  static void SetUpTestSuite() { soundtest::PreferNullDriver(); }
  void SetUp() override {
    // After a skip the test body does not run but TearDown does, with effect still null, which
    // delete accepts.
    if (SoundEngine_Initialize(0.0f) != 0) GTEST_SKIP() << "no OpenAL device";
    effect = new SoundEngineEffect(nullptr, nullptr, nullptr, 0);
  }
  void TearDown() override {
    // The reverse of SetUp's order, so the effect does not outlive the engine it was made under.
    delete effect;
    SoundEngine_Teardown();
  }

  struct Loaded {
    OSStatus status;
    std::string lines;
    void* samples;
    UInt32 bytes;
    ALuint buffer;
  };

  // Loads `path` the way an effect loads one segment, with the printed lines.
  Loaded Load(const char* path) {
    // The byte count starts at an unlikely value, so a 0 found after a failed load shows that the
    // loader wrote it.
    Loaded result{0, "", nullptr, 12345, 0};
    // The capture spans just the load, so the lines compared later are the loader's own.
    soundtest::StdoutCapture capture;
    result.status = effect->LoadFileData(path, result.samples, result.bytes, result.buffer);
    result.lines = capture.Finish();
    // The caller owns the block. It is kept past the test body because an OpenAL buffer filled
    // through alBufferDataStatic would go on using it.
    if (result.samples) blocks.push_back(result.samples);
    return result;
  }

  // The destructor runs after TearDown, so the blocks are freed once the engine is gone.
  ~AudioLoader() override {
    for (void* block : blocks) free(block);
  }

  SoundEngineEffect* effect = nullptr;
  std::vector<void*> blocks;
};

// The lines are the exact text expected on stdout, empty when the loader prints nothing. Rows that
// fail leave the buffer facts at 0, and the test does not look at them.
struct LoaderCase {
  const char* name;
  Bytes file;
  OSStatus status;
  std::string lines;
  // A loaded buffer's facts.
  ALint bits = 0, channels = 0, frequency = 0, size = 0;
};

// The code is printed in hexadecimal without a prefix: a002 is AL_INVALID_ENUM, and the a003 in
// the table is AL_INVALID_VALUE.
const std::string kAttachLine = "Error attaching data to buffer\n: a002\n";

std::vector<LoaderCase> LoaderCases() {
  // With 16 bits and one channel this could pass for plain PCM, so the loader has to refuse it
  // itself, and prints nothing. The one with 0 bits matches no OpenAL format, and the refusal
  // comes from the upload.
  Desc compressed16{44100, "ima4", 0, 34, 64, 1, 16};
  Desc compressed0{44100, "aac ", kDiskLittleEndian, 0, 1024, 1, 0};
  Desc floats{44100, "lpcm", kDiskFloat | kDiskLittleEndian, 4, 1, 1, 32};
  Bytes toEnd = FileHeader();
  Chunk(toEnd, "desc", DescBody(Pcm(16, 2, true, 8000)));
  Chunk(toEnd, "data", DataBody(Audio(40)), -1);
  // The rate loses its fraction and is not rounded: 22050.9 gives 22050. Byte order matters at 16
  // bits but not at 8, where a sample is a single byte. The files with 24 bits or three channels
  // hold whole frames, so only their format is at fault, while 3 bytes of 16-bit mono are one and
  // a half frames in a good format.
  return {
      {"16-bit mono, rate truncated", MakeCaf(Pcm(16, 1, true, 22050.9), Audio(100)), 0, "", 16, 1, 22050, 100},
      {"16-bit stereo", MakeCaf(Pcm(16, 2), Audio(64)), 0, "", 16, 2, 44100, 64},
      {"8-bit mono, big-endian flag ignored", MakeCaf(Pcm(8, 1, false, 8000), Audio(7)), 0, "", 8, 1, 8000, 7},
      {"8-bit stereo", MakeCaf(Pcm(8, 2), Audio(8)), 0, "", 8, 2, 44100, 8},
      {"data to the end of the file", toEnd, 0, "", 16, 2, 8000, 40},
      {"no samples at all", MakeCaf(Pcm(16, 1), {}), 0, "", 16, 1, 44100, 0},
      {"16-bit big-endian", MakeCaf(Pcm(16, 1, false), Audio(8)), kSoundEngineUnsupportedFormat, ""},
      {"compressed with 16 bits", WithDesc(compressed16), kSoundEngineUnsupportedFormat, ""},
      {"compressed with 0 bits", WithDesc(compressed0), AL_INVALID_ENUM, kAttachLine},
      {"24-bit little-endian", MakeCaf(Pcm(24, 1), Audio(9)), AL_INVALID_ENUM, kAttachLine},
      {"three channels", MakeCaf(Pcm(16, 3), Audio(12)), AL_INVALID_ENUM, kAttachLine},
      {"32-bit float", WithDesc(floats), AL_INVALID_ENUM, kAttachLine},
      {"half a frame", MakeCaf(Pcm(16, 1), Audio(3)), AL_INVALID_VALUE, "Error attaching data to buffer\n: a003\n"},
      {"not a CAF file", Bytes(40, 'x'), kAudioFileNotCAFError, soundtest::OpenFailureLines(kAudioFileNotCAFError)},
      {"no data chunk", WithoutData(), kAudioFileNoDataError, soundtest::OpenFailureLines(kAudioFileNoDataError)},
  };
}

TEST_F(AudioLoader, FormatAndFailureTable) {
  // Counted after SetUp, so descriptors opened with the device are in both counts and only the
  // loader's files can make a difference.
  int descriptors = OpenDescriptorCount();
  for (const LoaderCase& c : LoaderCases()) {
    SCOPED_TRACE(c.name);
    std::string path = WriteTemp("load.caf", c.file);
    Loaded loaded = Load(path.c_str());
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.lines, c.lines);
    if (c.status != 0) {
      EXPECT_EQ(loaded.samples, nullptr) << "the block is released on failure";
      continue;
    }
    EXPECT_EQ(loaded.bytes, UInt32(c.size));
    // Buffer 0 is OpenAL's null buffer and has no properties worth asking for, so the test stops
    // here instead.
    ASSERT_NE(loaded.buffer, 0u);
    ALint bits, channels, frequency, size;
    alGetBufferi(loaded.buffer, AL_BITS, &bits);
    alGetBufferi(loaded.buffer, AL_CHANNELS, &channels);
    alGetBufferi(loaded.buffer, AL_FREQUENCY, &frequency);
    alGetBufferi(loaded.buffer, AL_SIZE, &size);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(frequency, c.frequency);
    // Without alBufferDataStatic the copying upload must still deliver the samples.
    EXPECT_EQ(size, c.size);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors) << "every file is closed";
}

// A path that is null or empty has its own status, apart from that of a file which cannot be
// opened. In each case the outputs must be left empty: no block, a size of 0 and no buffer.
TEST_F(AudioLoader, MissingFilesAndPathsWithoutAFile) {
  struct Case {
    const char* name;
    const char* path;
    OSStatus status;
  } cases[] = {
      {"missing file", "/nonexistent/sound.caf", kAudioFileOpenError},
      {"null path", nullptr, kSoundEngineNoFileURL},
      {"empty path", "", kSoundEngineNoFileURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded = Load(c.path);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.lines, soundtest::OpenFailureLines(c.status));
    EXPECT_EQ(loaded.samples, nullptr);
    EXPECT_EQ(loaded.bytes, 0u) << "the size field is written even on failure";
    EXPECT_EQ(loaded.buffer, 0u);
  }
}

// CAF's 8-bit integers are signed; OpenAL's 8-bit formats are unsigned.
TEST_F(AudioLoader, EightBitSamplesBecomeUnsigned) {
  // The conversion adds 128 modulo 256, which flips the top bit: silence 0x00 becomes 0x80, the
  // lowest sample 0x80 becomes 0x00, and 0xFF, which is -1, becomes 0x7F.
  Bytes audio = {0x00, 0x7F, 0x80, 0xFF};
  std::string path = WriteTemp("eight.caf", MakeCaf(Pcm(8, 1), audio));
  Loaded loaded = Load(path.c_str());
  ASSERT_EQ(loaded.status, 0);
  auto* block = static_cast<const uint8_t*>(loaded.samples);
  EXPECT_EQ(Bytes(block, block + 4), (Bytes{0x80, 0xFF, 0x00, 0x7F}));
}

TEST_F(AudioLoader, KeepsTheSamplesInTheEffectsBlock) {
  // Unlike the 8-bit samples, these must come through byte for byte; the negative values and the
  // lowest one would show any shift of sign.
  Bytes audio = Pcm16LE({1, -2, 300, -32768});
  std::string path = WriteTemp("block.caf", MakeCaf(Pcm(16, 1), audio));
  Loaded loaded = Load(path.c_str());
  ASSERT_EQ(loaded.status, 0);
  ASSERT_EQ(loaded.bytes, audio.size());
  auto* block = static_cast<const uint8_t*>(loaded.samples);
  EXPECT_EQ(Bytes(block, block + loaded.bytes), audio);
}

TEST(AudioLoaderExtensions, ThisOpenALHasNeitherExtension) {
  // The fallbacks above exist because of this; if a future library brings the
  // extensions, the in-place path is taken instead and these facts change.
  EXPECT_EQ(alcGetProcAddress(nullptr, "alBufferDataStatic"), nullptr);
  // A null device asks the library itself, so this test needs neither the fixture nor an open
  // device.
  EXPECT_EQ(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"), nullptr);
}

}  // namespace
