// The video writer in-process, with pictures made here: the
// colours that reach the file, odd and changing sizes, the GIF palette, every frame
// once and in order while the caller reuses its buffers, and what is left on disk
// when a file is not finished.
#include "Run/VideoWriter.h"
#include "ProgramRunner.h"
#include "VideoReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using Harness::VideoFile;

struct Rgb {
  uint8_t r, g, b;
};

// A picture whose left half is `left` and right half `right`.
std::vector<uint8_t> Halves(int width, int height, Rgb left, Rgb right) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = x < width / 2 ? left : right;
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  return pixels;
}

// Writes `count` copies of `pixels` (with silence) and finishes the file.
void WriteVideo(VideoFile* video, const std::vector<uint8_t>& pixels, int width, int height, int count) {
  std::string error;
  const std::vector<float> silence(2 * VideoFile::kSamplesPerFrame, 0.0f);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(video->addPicture(pixels.data(), width, height, &error)) << error;
    ASSERT_TRUE(video->addSound(silence.data(), &error)) << error;
  }
  ASSERT_TRUE(video->finish(&error)) << error;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Limited-range luma of an sRGB colour as BT.601 gives it.
int Luma(Rgb c) {
  return int(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255 + 0.5);
}

TEST(VideoWriterTest, ColoursReachTheFileInTheirPlaceAtAnySize) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  struct Case {
    int openWidth, openHeight;    // the video's size
    int pictureWidth, pictureHeight;  // the pictures handed to it
    int fileWidth, fileHeight;    // what the file holds
  };
  const Case cases[] = {
      {320, 480, 320, 480, 320, 480},
      {201, 301, 201, 301, 200, 300},  // an odd column and row are left out
      {320, 480, 640, 960, 320, 480},  // after a resize the picture is scaled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight));
    const std::string path = UniqueOutputPath("colours.mp4");
    std::string error;
    auto video = Harness::OpenVideoFile(path, c.openWidth, c.openHeight, &error);
    ASSERT_TRUE(video) << error;
    EXPECT_TRUE(video->wantsSound());
    WriteVideo(video.get(), Halves(c.pictureWidth, c.pictureHeight, red, blue), c.pictureWidth, c.pictureHeight, 5);
    const DecodedVideo decoded = DecodeVideo(path, true);
    ASSERT_EQ(decoded.error, "");
    ASSERT_EQ(decoded.pictures.size(), 5u);
    EXPECT_EQ(decoded.stream("video")->width, c.fileWidth);
    EXPECT_EQ(decoded.stream("video")->height, c.fileHeight);
    const std::vector<uint8_t>& luma = decoded.pictures.back();  // the Y plane comes first
    const int row = c.fileHeight / 2 * c.fileWidth;
    EXPECT_NEAR(luma[row + c.fileWidth / 4], Luma(red), 3);
    EXPECT_NEAR(luma[row + c.fileWidth * 3 / 4], Luma(blue), 3);
    std::remove(path.c_str());
  }
}

// Sparks are single bright pixels on a dark sky: in the GIF each keeps a colour
// close to its own, and its neighbours stay sky (no dithering spreads it).
TEST(VideoWriterTest, TheGifPaletteKeepsTheSkyDarkAndSparksCrisp) {
  const Rgb sky{6, 8, 24};
  const Rgb sparks[] = {{255, 255, 255}, {255, 120, 20}, {40, 255, 80}, {120, 140, 255}, {255, 230, 120}};
  const int w = 64, h = 48;
  std::vector<uint8_t> pixels = Halves(w, h, sky, sky);
  for (int i = 0; i < 5; ++i) {
    uint8_t* p = &pixels[(size_t(20) * w + 8 + i * 10) * 4];
    p[0] = sparks[i].r, p[1] = sparks[i].g, p[2] = sparks[i].b;
  }
  const std::string path = UniqueOutputPath("sparks.gif");
  std::string error;
  auto video = Harness::OpenVideoFile(path, w, h, &error);
  ASSERT_TRUE(video) << error;
  EXPECT_FALSE(video->wantsSound());
  WriteVideo(video.get(), pixels, w, h, 4);
  const DecodedVideo decoded = DecodeVideo(path, true);
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.pictures.size(), 2u) << "a GIF keeps every second picture";
  const std::vector<uint8_t>& picture = decoded.pictures.back();
  ASSERT_EQ(picture.size(), size_t(w * h * 4)) << "FFmpeg decodes a GIF to B, G, R, A";
  auto colour = [&](int x, int y) {
    const uint8_t* p = &picture[(y * w + x) * 4];
    return Rgb{p[2], p[1], p[0]};
  };
  auto distance = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
  EXPECT_LE(distance(colour(0, 0), sky), 12);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const int x = 8 + i * 10;
    EXPECT_LE(distance(colour(x, 20), sparks[i]), 60);
    EXPECT_EQ(distance(colour(x - 1, 20), colour(0, 0)), 0);
    EXPECT_EQ(distance(colour(x, 21), colour(0, 0)), 0);
  }
  std::remove(path.c_str());
}

// The writer encodes a few frames behind the calls: each picture and sound block must
// be taken whole when handed over (the caller scribbles over its buffers at once),
// and reach the file once, in order, however many frames go round its slots. Each
// frame carries its number: in the picture as 12 black or white stripes, in the
// sound (FLAC keeps it to the sample) as the level of the whole block.
TEST(VideoWriterTest, EveryFrameReachesTheFileOnceAndInOrder) {
  const int w = 96, h = 64, stripe = 8, count = 300;
  const std::string path = UniqueOutputPath("order.mkv");
  std::string error;
  auto video = Harness::OpenVideoFile(path, w, h, &error);
  ASSERT_TRUE(video) << error;
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  std::vector<float> sound(2 * VideoFile::kSamplesPerFrame);
  auto level = [](int frame) { return float(frame + 1) / 512; };
  for (int frame = 0; frame < count; ++frame) {
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int x = int(i / 4) % w;
      pixels[i] = i % 4 == 3 || (frame >> (x / stripe) & 1) ? 255 : 0;
    }
    ASSERT_TRUE(video->addPicture(pixels.data(), w, h, &error)) << error;
    std::fill(pixels.begin(), pixels.end(), 128);
    std::fill(sound.begin(), sound.end(), level(frame));
    ASSERT_TRUE(video->addSound(sound.data(), &error)) << error;
    std::fill(sound.begin(), sound.end(), -0.5f);
  }
  ASSERT_TRUE(video->finish(&error)) << error;
  const DecodedVideo decoded = DecodeVideo(path, true);
  std::remove(path.c_str());
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.pictures.size(), size_t(count));
  ASSERT_GE(decoded.samples.size(), size_t(count) * 2 * VideoFile::kSamplesPerFrame);
  for (int frame = 0; frame < count; ++frame) {
    SCOPED_TRACE(frame);
    const std::vector<uint8_t>& luma = decoded.pictures[frame];  // the Y plane comes first
    int number = 0;
    for (int bit = 0; bit < w / stripe; ++bit) number |= (luma[size_t(h / 2) * w + bit * stripe + stripe / 2] > 128) << bit;
    ASSERT_EQ(number, frame);
    const size_t middle = (size_t(frame) * VideoFile::kSamplesPerFrame + VideoFile::kSamplesPerFrame / 2) * 2;
    ASSERT_NEAR(decoded.samples[middle], level(frame), 1e-3);
  }
}

TEST(VideoWriterTest, AnUnfinishedVideoLeavesNothingBehind) {
  const std::string folder = UniqueOutputPath("unfinished");
  ASSERT_EQ(std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
  const std::string path = folder + "/show.webm";
  std::string error;
  {
    auto video = Harness::OpenVideoFile(path, 64, 96, &error);
    ASSERT_TRUE(video) << error;
    const std::vector<uint8_t> pixels = Halves(64, 96, {0, 0, 0}, {255, 255, 255});
    const std::vector<float> silence(2 * VideoFile::kSamplesPerFrame, 0.0f);
    EXPECT_TRUE(video->addPicture(pixels.data(), 64, 96, &error)) << error;
    EXPECT_TRUE(video->addSound(silence.data(), &error)) << error;
    EXPECT_FALSE(Exists(path)) << "the name is taken before the video is complete";
  }
  EXPECT_EQ(std::system(("rmdir " + folder).c_str()), 0) << "something was left in " << folder;
}

}  // namespace
