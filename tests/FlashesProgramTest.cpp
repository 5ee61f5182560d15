// vespera_flashes as a user runs it: on a record's folder, on videos written through FFmpeg, on
// the real program's own record, and on input it cannot read.
#include "Platform/Image.h"
#include "ProgramRunner.h"
#include "Run/VideoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 96;

ProgramRun Flashes(const std::string& args) { return Command(std::string(VESPERA_FLASHES) + " " + args); }

// Picture `frame` of a full-picture black and white flash at `hertz`, 60 pictures a second: RGBA.
std::vector<uint8_t> FlashPicture(long frame, double hertz) {
  const uint8_t v = std::fmod(frame / 60.0 * hertz, 1.0) < 0.5 ? 255 : 0;
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4, 255);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = v;
  return rgba;
}

void WriteFrame(const std::string& folder, long number, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(Platform::EncodePNG(kWidth, kHeight, rgba.data(), &png, &error)) << error;
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06ld.png", number);
  WriteFile(folder + name, std::string(png.begin(), png.end()));
}

std::string NewFolder(const std::string& name) {
  const std::string folder = UniqueOutputPath(name);
  EXPECT_EQ(std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
  return folder;
}

// Three seconds of a flash as a record's folder.
std::string FlashFolder(const std::string& name, double hertz) {
  const std::string folder = NewFolder(name);
  for (long f = 0; f < 180; ++f) WriteFrame(folder, f, FlashPicture(f, hertz));
  return folder;
}

TEST(FlashesProgramTest, ARecordsFolderPassesOrFailsByItsFlashes) {
  struct Case {
    double hertz;
    int status;
    const char* worst;
    const char* verdict;
  };
  for (const Case& c : {Case{3, 0, "): 3 general, 0 red\n", "verdict: pass"},
                        Case{4, 1, "): 4 general, 0 red\n", "verdict: FAIL (more than three general"}}) {
    SCOPED_TRACE(c.hertz);
    const std::string folder = FlashFolder("flash-" + std::to_string(int(c.hertz)), c.hertz);
    const ProgramRun run = Flashes("--record " + folder);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = LinesOf(run.out);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    for (int second = 0; second < 3; ++second)
      EXPECT_EQ(lines[size_t(second)].rfind("second " + std::to_string(second) + ": ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(c.worst), std::string::npos) << run.out;
    EXPECT_EQ(lines[5].rfind(c.verdict, 0), 0u) << run.out;
    // The folder given as a bare path is read the same; at --fps 120 it flashes twice as fast.
    EXPECT_EQ(Flashes(folder).out, run.out);
    const ProgramRun doubled = Flashes("--fps 120 --json " + folder);
    EXPECT_EQ(doubled.status, 1);
    EXPECT_NE(doubled.out.find("\"general\":" + std::to_string(int(c.hertz) * 2) + ",\"red\":0,\"first_frame\""),
              std::string::npos)
        << doubled.out;
  }
}

// Videos written through FFmpeg's libraries (the show's own writer): the rate comes from the
// stream, 60 pictures a second for MP4, 30 for GIF.
TEST(FlashesProgramTest, VideosAreReadAtTheirOwnRate) {
  for (const char* kind : {".mp4", ".gif"}) {
    SCOPED_TRACE(kind);
    const std::string path = UniqueOutputPath(std::string("flash") + kind);
    std::string error;
    auto video = Harness::OpenVideoFile(path, kWidth, kHeight, &error);
    ASSERT_TRUE(video) << error;
    const std::vector<float> silence(Harness::VideoFile::kSamplesPerFrame * 2, 0.0f);
    for (long f = 0; f < 180; ++f) {
      ASSERT_TRUE(video->addPicture(FlashPicture(f, 5).data(), kWidth, kHeight, &error)) << error;
      if (video->wantsSound()) {
        ASSERT_TRUE(video->addSound(silence.data(), &error)) << error;
      }
    }
    ASSERT_TRUE(video->finish(&error)) << error;
    const ProgramRun run = Flashes("--json --video " + path);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find(std::string("\"fps\":") + (kind == std::string(".gif") ? "30," : "60,")), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"worst\":{\"second\":0,\"general\":5,\"red\":0,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"pass\":false}"), std::string::npos) << run.out;
    std::remove(path.c_str());
  }
}

// The real program's record: every frame read, numbered from 0, and a status that agrees with
// the verdict.
TEST(FlashesProgramTest, ReadsTheProgramsOwnRecord) {
  const std::string folder = NewFolder("show-record");
  const ProgramRun show = Vespera("--headless --frames 90 --seed 7 --record " + folder);
  ASSERT_EQ(show.status, 0) << show.err;
  const ProgramRun run = Flashes("--json " + folder);
  ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
  EXPECT_NE(run.out.find("{\"width\":320,\"height\":480,\"lattice\":1,\"fps\":60,\"frames\":91,\"first_frame\":0,"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(run.status == 0 ? "\"pass\":true}" : "\"pass\":false}"), std::string::npos) << run.out;
}

// The shows that light the sky most, a few seconds of each (their busiest), judged by the
// analyser: at most three general and three red flashes in every second. The red salvos at
// seven o'clock are the lit sky's worst found: a red shell every 0.36 s pulses the warm
// horizon red three times a second, at the limit.
TEST(FlashesProgramTest, TheBusiestShowsFlashAtMostThreeTimesInAnySecond) {
  const std::string busy = std::string(VESPERA_SOURCE_DIR) + "/bench/busy-show.script";
  const std::string sevenOClock = UniqueOutputPath("seven-o-clock.script");
  WriteFile(sevenOClock, "1 key t\n2 key t\n");  // nine, twelve, seven
  struct Case {
    std::string what, args, show;
  };
  const Case cases[] = {
      {"the busy show, lit sky", "--frames 480 --lit-sky --script " + busy, ""},
      {"a finale, lit sky", "--frames 1800 --lit-sky --finale-at 2", ""},
      {"the grand show", "--frames 900 --shells grand", ""},
      {"the grand show, lit sky", "--frames 900 --shells grand --lit-sky", ""},
      {"red salvo every 0.36 s at seven, lit sky", "--frames 720 --lit-sky --launch-rate 0 --script " + sevenOClock,
       "5 peony 3in red x20 every 0.36\n"},
      {"red salvo every 0.45 s at seven, lit sky", "--frames 720 --lit-sky --launch-rate 0 --script " + sevenOClock,
       "5 peony 3in red x16 every 0.45\n"},
      // Four a second: the light of each stays up into the next, so the sky does not flash.
      {"red salvo every 0.25 s at seven, lit sky", "--frames 720 --lit-sky --launch-rate 0 --script " + sevenOClock,
       "5 peony 3in red x28 every 0.25\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string video = UniqueOutputPath("busiest.mkv"), show = UniqueOutputPath("busiest.show");
    std::string args = c.args;
    if (!c.show.empty()) {
      WriteFile(show, c.show);
      args += " --show " + show;
    }
    const ProgramRun run = Vespera("--headless --size 320x480 --seed 7 " + args + " --video " + video);
    ASSERT_EQ(run.status, 0) << run.err;
    const ProgramRun judged = Flashes("--json " + video);
    EXPECT_EQ(judged.status, 0) << judged.out << judged.err;
    EXPECT_NE(judged.out.find("\"pass\":true}"), std::string::npos) << judged.out;
    RecordProperty(c.what, judged.out);
    std::remove(video.c_str());
    std::remove(show.c_str());
  }
}

// Whatever it cannot read or understand is one line and status 2, never a crash.
TEST(FlashesProgramTest, BadInputIsOneLineAndStatus2) {
  const std::string good = FlashFolder("good", 2);
  const std::string empty = NewFolder("empty");
  const std::string gap = FlashFolder("gap", 2);
  std::remove((gap + "/frame-000050.png").c_str());
  const std::string damaged = FlashFolder("damaged", 2);
  WriteFile(damaged + "/frame-000070.png", "\x89PNG\r\n\x1a\n not really");
  const std::string truncated = FlashFolder("truncated", 2);
  const std::string whole = ReadFile(truncated + "/frame-000003.png");
  WriteFile(truncated + "/frame-000003.png", whole.substr(0, whole.size() / 2));
  const std::string resized = FlashFolder("resized", 2);
  {
    std::vector<uint8_t> png;
    std::string error;
    const std::vector<uint8_t> small(16 * 16 * 4, 0);
    ASSERT_TRUE(Platform::EncodePNG(16, 16, small.data(), &png, &error));
    WriteFile(resized + "/frame-000010.png", std::string(png.begin(), png.end()));
  }
  const std::string text = UniqueOutputPath("not-a-video.mp4");
  WriteFile(text, "just words, no pictures\n");
  const std::string emptyFile = UniqueOutputPath("empty.mkv");
  WriteFile(emptyFile, "");
  struct Case {
    std::string args, message;
    bool usage;
  };
  const Case cases[] = {
      {"", "give one input", true},
      {"--frobnicate " + good, "unknown option --frobnicate", true},
      {"--fps 0 " + good, "--fps: not a frame rate: 0", true},
      {"--fps fast " + good, "--fps: not a frame rate: fast", true},
      {good + " --fps", "--fps needs N", true},
      {good + " " + good, "one input only", true},
      {"--record " + good + " --video " + text, "give one input", true},
      {"--record " + good + "/nothing", "No such file or directory", false},
      {"--record " + empty, "no frames in it", false},
      {"--record " + gap, "frame-000050.png is missing", false},
      {"--record " + damaged, "frame-000070.png: not a PNG picture", false},
      {"--record " + truncated, "frame-000003.png: not a PNG picture", false},
      {"--record " + resized, "frame-000010.png is 16 x 16, the pictures before it 64 x 96", false},
      {"--video " + text, "not a video FFmpeg can read", false},
      {"--video " + emptyFile, "not a video FFmpeg can read", false},
      {"--video " + good, "a folder, not a video file", false},
      {UniqueOutputPath("missing.mp4"), "No such file or directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun run = Flashes(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = LinesOf(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("vespera_flashes: ", 0), 0u) << run.err;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(lines.size() > 1, c.usage) << run.err;
    if (c.usage) {
      EXPECT_EQ(lines[1].rfind("usage: vespera_flashes", 0), 0u) << run.err;
    }
  }
  const ProgramRun help = Flashes("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vespera_flashes", 0), 0u);
}

}  // namespace
