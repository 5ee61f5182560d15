// PNG decoding: every colour type and depth to premultiplied RGBA, top row first;
// broken files give no image and never crash.
#include "Platform/Image.h"
#include "Run/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name) { return std::string(VESPERA_TEST_DATA) + "/" + name; }

struct DecodeCase {
  const char* file;
  std::vector<uint8_t> expected;  // 2 x 2, RGBA premultiplied, top row first
};

// rgba8/rgba16/palette: red opaque, green at alpha 128 | blue at alpha 0, white at alpha 64.
const std::vector<uint8_t> kFourColours = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0, 64, 64, 64, 64};

const DecodeCase kDecodeCases[] = {
    {"rgba8.png", kFourColours},
    {"rgba16.png", kFourColours},
    {"palette.png", kFourColours},
    {"gray1.png", {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
    {"grayalpha.png", {200, 200, 200, 255, 0, 0, 0, 0, 0, 0, 0, 128, 255, 255, 255, 255}},
    {"rgb_interlaced.png", {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}},
};

TEST(ImageTest, DecodesEveryColourTypeToPremultipliedRGBATopRowFirst) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.file);
    Platform::Image image;
    std::string error;
    ASSERT_TRUE(Platform::DecodePNGFile(Fixture(c.file), &image, &error)) << error;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, c.expected);
  }
}

TEST(ImageTest, BrokenFilesYieldNoImageAndAReason) {
  const char* broken[] = {"truncated.png", "not_a_png.png", "empty.png", "lying_size.png", "absurd_size.png",
                          "no_such_file.png"};
  for (const char* file : broken) {
    SCOPED_TRACE(file);
    Platform::Image image;
    image.width = 7;
    std::string error;
    EXPECT_FALSE(Platform::DecodePNGFile(Fixture(file), &image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.pixels.empty());
  }
}

// A file far larger than any picture (here 1 GB, sparse: 4 kB on disk) is refused
// before it is read, not read whole.
TEST(ImageTest, AFileLargerThanAnyPictureIsRefusedUnread) {
  const std::string path = std::string(VESPERA_TEST_OUTPUT) + "/huge-sparse.png";
  std::error_code error;
  std::filesystem::copy_file(Fixture("rgba8.png"), path, std::filesystem::copy_options::overwrite_existing, error);
  std::filesystem::resize_file(path, 1L << 30, error);
  ASSERT_FALSE(error) << error.message();
  Platform::Image image;
  std::string reason;
  EXPECT_FALSE(Platform::DecodePNGFile(path, &image, &reason));
  EXPECT_EQ(reason, "not a picture the show can use: " + path);
  std::filesystem::resize_file(path, Platform::kMaxImageFileBytes, error);
  EXPECT_TRUE(Platform::DecodePNGFile(path, &image, &reason)) << reason;  // what follows the PNG is not read
  std::filesystem::remove(path, error);
}

TEST(ImageTest, EveryTruncationOfAValidFileFailsCleanly) {
  Platform::Image whole;
  std::string error;
  ASSERT_TRUE(Platform::DecodePNGFile(Fixture("rgba8.png"), &whole, &error));
  FILE* f = std::fopen(Fixture("rgba8.png").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  // Every cut loses the header, pixel data or the end chunk.
  for (size_t size = 0; size < bytes.size(); ++size) {
    Platform::Image image;
    EXPECT_FALSE(Platform::DecodePNGMemory(bytes.data(), size, &image, &error)) << "cut at " << size;
  }
}

TEST(ImageTest, WrittenPNGReadsBack) {
  const std::vector<uint8_t> straight = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 255};
  const std::string path = std::string(VESPERA_TEST_OUTPUT) + "/written.png";
  std::string error;
  ASSERT_TRUE(Harness::WritePNGFile(path, 2, 2, straight.data(), &error)) << error;
  Platform::Image image;
  ASSERT_TRUE(Platform::DecodePNGFile(path, &image, &error)) << error;
  EXPECT_EQ(image.pixels, straight);
}

}  // namespace
