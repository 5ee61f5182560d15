// --video through the real program, read back by FFmpeg's own decoders: the streams
// of each kind of file, the sound track against the trace, repeatable output, and
// the refusals and failures that must leave no file under the name asked for.
#include "Run/Progress.h"
#include "ProgramRunner.h"
#include "VideoReader.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSamplesPerFrame = 800;  // 48 kHz at 60 frames a second

// The names in `folder` that contain `stem`: the target and any temporary beside it.
std::vector<std::string> NamesLike(const std::string& folder, const std::string& stem) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name).find(stem) != std::string::npos) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::string ScriptFile(const std::string& name, const std::string& text) {
  const std::string path = UniqueOutputPath(name);
  WriteFile(path, text);
  return path;
}

// The first timer frame whose trace line starts a sound with `level` above zero
// from one of `slots` (all slots when empty); 0 when none does.
long FirstSoundFrame(const std::vector<std::string>& trace, const std::vector<int>& slots = {}) {
  for (size_t frame = 0; frame < trace.size(); ++frame)
    for (const std::vector<double>& sound : Sounds(trace[frame])) {
      bool wanted = slots.empty();
      for (int slot : slots) wanted = wanted || int(sound[0]) == slot;
      if (wanted && sound[1] > 0) return long(frame);
    }
  return 0;
}

// The root mean square of stereo samples [from, to) in sample frames.
double Loudness(const std::vector<float>& samples, long from, long to) {
  double sum = 0;
  long count = 0;
  for (long i = std::max(0L, from) * 2; i < to * 2 && i < long(samples.size()); ++i, ++count)
    sum += double(samples[i]) * samples[i];
  return count ? std::sqrt(sum / count) : 0;
}

// The first sample frame that is not silent; -1 when all are.
long FirstSoundSample(const std::vector<float>& samples) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i] != 0.0f) return long(i / 2);
  return -1;
}

const char* kOneTap = "1 tap 160 200\n";

// --- Each kind of file ------------------------------------------------------------

struct Kind {
  const char* extension;
  const char* videoCodec;
  const char* audioCodec;  // null: no sound track
  double frameRate;
};

TEST(VideoTest, EachKindHoldsItsStreamsAtTheShowsSizeAndRate) {
  const Kind kinds[] = {
      {".mp4", "h264", "aac", 60},
      {".webm", "vp9", "opus", 60},
      {".mkv", "h264", "flac", 60},
      {".gif", "gif", nullptr, 30},
  };
  const std::string script = ScriptFile("kinds.script", kOneTap);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.extension);
    const std::string path = UniqueOutputPath(std::string("kind") + kind.extension);
    const ProgramRun run = Vespera("--headless --seed 5 --frames 120 --script " + script + " --video " + path);
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedVideo video = DecodeVideo(path);
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.streams.size(), kind.audioCodec ? 2u : 1u);
    const DecodedStream* picture = video.stream("video");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->codec, kind.videoCodec);
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 480);
    if (kind.audioCodec) {
      EXPECT_EQ(picture->pixelFormat, "yuv420p");
    }
    // Every timer frame is a picture at 60 a second; a GIF keeps every second one.
    EXPECT_EQ(picture->frames, long(120 * kind.frameRate / 60));
    if (kind.audioCodec) {
      EXPECT_NEAR(picture->frameRate, kind.frameRate, 0.01);
    }
    EXPECT_NEAR(picture->seconds, 2.0, 0.02);
    if (!kind.audioCodec) continue;
    const DecodedStream* sound = video.stream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codec, kind.audioCodec);
    EXPECT_EQ(sound->sampleRate, 48000);
    EXPECT_EQ(sound->channels, 2);
    // Two seconds of sound, give or take the encoder's last block.
    EXPECT_NEAR(sound->frames, 120 * kSamplesPerFrame, 1024);
    std::remove(path.c_str());
  }
}

// --- The sound track --------------------------------------------------------------

// FLAC keeps the mix sample for sample, so the track's timing can be read exactly.
TEST(VideoTest, TheSoundTrackIsSilentUntilTheLaunchAndLoudAtTheBurst) {
  const std::string script = ScriptFile("burst.script", kOneTap);
  const std::string path = UniqueOutputPath("burst.mkv");
  const std::vector<std::string> trace = TraceOf(kOneTap, 300, 7, "--video " + path);
  ASSERT_EQ(trace.size(), 301u);
  const DecodedVideo video = DecodeVideo(path);
  ASSERT_EQ(video.error, "");
  ASSERT_EQ(video.samples.size(), size_t(300 * kSamplesPerFrame * 2));

  // The sound of timer frame F is the block after its picture: samples from
  // (F - 1) * 800. The first sound starts within that frame's block.
  const long launch = FirstSoundFrame(trace);
  ASSERT_GT(launch, 0) << "the tap launches nothing";
  const long first = FirstSoundSample(video.samples);
  ASSERT_GE(first, 0) << "the track is silent";
  EXPECT_GE(first, (launch - 1) * kSamplesPerFrame);
  EXPECT_LT(first, launch * kSamplesPerFrame);

  // The burst (slots 4 to 9 hold the bursts' sounds) is loud from its frame on.
  const long burst = FirstSoundFrame(trace, {4, 5, 6, 7, 8, 9});
  ASSERT_GT(burst, launch) << "no burst in 300 frames";
  const double before = Loudness(video.samples, (burst - 3) * kSamplesPerFrame, (burst - 1) * kSamplesPerFrame);
  const double at = Loudness(video.samples, (burst - 1) * kSamplesPerFrame, (burst + 1) * kSamplesPerFrame);
  EXPECT_GT(at, 0.01);
  EXPECT_GT(at, 2 * before) << "before " << before << ", at the burst " << at;
  std::remove(path.c_str());
}

// The mix goes through a limiter: not one sample at full scale even in the busy
// show, whose sounds pile up, and a burst is still loud.
TEST(VideoTest, NoSampleReachesFullScaleAndBurstsStayLoud) {
  struct Case {
    const char* name;
    std::string script;
    long frames;
  };
  const Case cases[] = {
      {"the busy show", std::string(VESPERA_SOURCE_DIR) + "/bench/busy-show.script", 900},
      {"one burst", ScriptFile("one-burst.script", kOneTap), 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = UniqueOutputPath("limited.mkv");
    const ProgramRun run =
        Vespera("--headless --seed 3 --frames " + std::to_string(c.frames) + " --script " + c.script + " --video " + path);
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedVideo video = DecodeVideo(path);
    std::remove(path.c_str());
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.samples.size(), size_t(c.frames * kSamplesPerFrame * 2));
    float peak = 0;
    long fullScale = 0;
    for (float sample : video.samples) {
      peak = std::max(peak, std::fabs(sample));
      fullScale += std::fabs(sample) >= 32767.0f / 32768.0f;  // FLAC keeps 16 bits
    }
    EXPECT_EQ(fullScale, 0) << "peak " << peak;
    EXPECT_GE(peak, 0.25f);
  }
}

// Sound switched off with the sound button is silence in the file; the volume of
// the show scales the track.
TEST(VideoTest, SoundOffIsSilence) {
  const std::string path = UniqueOutputPath("quiet.mkv");
  const std::vector<std::string> trace = TraceOf(std::string("1 key s\n3 tap 160 200\n"), 300, 7, "--video " + path);
  ASSERT_FALSE(trace.empty());
  EXPECT_FALSE(Flag(trace.back(), "soundOn"));
  const DecodedVideo video = DecodeVideo(path);
  ASSERT_EQ(video.error, "");
  ASSERT_FALSE(video.samples.empty());
  EXPECT_EQ(FirstSoundSample(video.samples), -1);
  std::remove(path.c_str());
}

// The same seed and script give the very same decoded pictures and sound.
// A script may resize the window to shapes the scaler refuses (128:1 and more); the
// video keeps its size and every frame.
TEST(VideoTest, ExtremeResizesKeepEveryFrameAtTheVideosSize) {
  const std::string script = ScriptFile("extreme.script", "5 resize 8192 2\n20 resize 2 4000\n30 resize 320 480\n");
  const std::string path = UniqueOutputPath("extreme.mp4");
  const ProgramRun run = Vespera("--headless --seed 5 --frames 40 --script " + script + " --video " + path);
  ASSERT_EQ(run.status, 0) << run.err;
  const DecodedVideo video = DecodeVideo(path);
  ASSERT_EQ(video.error, "");
  const DecodedStream* picture = video.stream("video");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 320);
  EXPECT_EQ(picture->height, 480);
  EXPECT_EQ(picture->frames, 40);
}

TEST(VideoTest, TwoRunsDecodeToTheSamePicturesAndSamples) {
  const std::string script = ScriptFile("twice.script", "1 tap 160 200\n20 tap 100 150\n");
  for (const char* extension : {".mp4", ".webm"}) {
    SCOPED_TRACE(extension);
    std::vector<DecodedVideo> runs;
    for (int i = 0; i < 2; ++i) {
      const std::string path = UniqueOutputPath("twice-" + std::to_string(i) + extension);
      ASSERT_EQ(Vespera("--headless --seed 11 --frames 150 --script " + script + " --video " + path).status, 0);
      runs.push_back(DecodeVideo(path, true));
      std::remove(path.c_str());
    }
    ASSERT_EQ(runs[0].error, "");
    ASSERT_EQ(runs[0].pictures.size(), 150u);
    EXPECT_TRUE(runs[0].pictures == runs[1].pictures);
    EXPECT_GT(Loudness(runs[0].samples, 0, long(runs[0].samples.size() / 2)), 0.0);
    EXPECT_TRUE(runs[0].samples == runs[1].samples);
  }
}

// --- What a video shows -----------------------------------------------------------

// Bright pixels of a 320-wide picture's luma where the help picture's title lies.
int BrightInTheHelpsPlace(const std::vector<uint8_t>& picture) {
  int bright = 0;
  for (int y = 30; y < 70; ++y)
    for (int x = 60; x < 260; ++x) bright += picture[size_t(y) * 320 + size_t(x)] > 180;
  return bright;
}

// A video shows the show, not its controls: no help picture or bar, the first rocket
// by its first second, with sound. A script plays the controls, so it keeps them, as
// --controls does.
TEST(VideoTest, AVideoShowsTheShowNotItsControlsUnlessAScriptOrControlsAsks) {
  struct Case {
    const char* name;
    std::string args;
    bool controls;
  };
  const Case cases[] = {
      {"alone", "", false},
      {"--controls", "--controls", true},
      {"a script", "--script " + ScriptFile("late.script", "200 tap 160 200\n"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = UniqueOutputPath("controls.mkv"), trace = UniqueOutputPath("controls.trace");
    const ProgramRun run = Vespera("--headless --seed 3 --frames 90 --trace " + trace + " --video " + path + " " + c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(trace));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 91u);
    EXPECT_EQ(Flag(lines[0], "displayInitialHelp"), c.controls);
    EXPECT_TRUE(Flag(lines[0], "soundOn"));
    long firstRocket = 0;
    for (size_t frame = 0; frame < lines.size() && firstRocket == 0; ++frame)
      if (!Fireworks(lines[frame]).empty()) firstRocket = long(frame);
    const DecodedVideo video = DecodeVideo(path, true);
    std::remove(path.c_str());
    std::remove(trace.c_str());
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.pictures.size(), 90u);
    if (c.controls) {
      EXPECT_EQ(firstRocket, 0) << "the show's own first rocket comes after 14 seconds";
      EXPECT_GT(BrightInTheHelpsPlace(video.pictures[0]), 100);
      continue;
    }
    // Timer frame F is the video's picture F - 1: frame 61 is shown at one second.
    EXPECT_GT(firstRocket, 0);
    EXPECT_LE(firstRocket, 61);
    int brightest = 0;
    for (const std::vector<uint8_t>& picture : video.pictures) brightest = std::max(brightest, BrightInTheHelpsPlace(picture));
    EXPECT_LT(brightest, 20) << "the help picture shows";
    const long firstSound = FirstSoundSample(video.samples);
    EXPECT_GE(firstSound, (firstRocket - 1) * kSamplesPerFrame) << "the launch is heard";
    EXPECT_LT(firstSound, firstRocket * kSamplesPerFrame);
  }
}

// --- Refusals and failures --------------------------------------------------------

struct Refusal {
  const char* name;
  std::string args;  // the target is appended
  std::string target;
  int status;
  std::string message;
};

TEST(VideoTest, RefusalsAndFailuresSayWhyInOneLineAndLeaveNoFile) {
  const std::string out = VESPERA_TEST_OUTPUT;
  const std::string stem = std::to_string(getpid()) + "-refused";
  const Refusal refusals[] = {
      {"a window", "--frames 10 --video", out + "/" + stem + "-window.mp4", 2, "--video renders offscreen"},
      {"no length", "--headless --video", out + "/" + stem + "-endless.mp4", 2, "--video needs --frames"},
      {"no frames", "--headless --frames 0 --video", out + "/" + stem + "-empty.gif", 2, "--video needs --frames"},
      {"unknown kind", "--headless --frames 10 --video", out + "/" + stem + "-kind.avi", 2, "is not a .mp4, .webm"},
      {"no such folder", "--headless --frames 10 --video", out + "/" + stem + "-none/show.mp4", 2,
       "--video " + out + "/" + stem + "-none/show.mp4: no such folder"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const ProgramRun run = Vespera(refusal.args + " " + refusal.target);
    EXPECT_EQ(run.status, refusal.status);
    EXPECT_NE(run.err.find(refusal.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')).find("vespera: "), 0u) << run.err;
    if (refusal.status == 1) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
  EXPECT_EQ(NamesLike(out, stem), std::vector<std::string>{});
}

// A disk that fills up: during the run (a busy show) the run stops there; at the
// end (a quiet show fits until the index is written) the last write fails. Either
// way one line, status 1, and nothing left behind: not even the trace, which had
// room, since a run that fails puts none of its outputs in place.
TEST(VideoTest, AFullDiskLeavesNoFileNamedLikeTheTarget) {
  const std::string folder = UniqueOutputPath("small-disk");
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
    rmdir(folder.c_str());
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {
      {"during the run", "--script " + std::string(VESPERA_SOURCE_DIR) + "/bench/busy-show.script"},
      {"at the end", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = folder + "/show.mp4", trace = UniqueOutputPath("full-disk.trace");
    const ProgramRun run =
        Vespera("--headless --seed 3 --frames 300 " + c.script + " --trace " + trace + " --video " + target);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vespera: cannot write " + target + ": No space left on device\n");
    EXPECT_NE(access(trace.c_str(), F_OK), 0);
    EXPECT_EQ(NamesLike(folder, "show"), std::vector<std::string>{});
    std::remove(trace.c_str());
  }
  umount(folder.c_str());
  rmdir(folder.c_str());
}

// --- Progress ---------------------------------------------------------------------

TEST(VideoTest, ProgressIsOneLineAtTheEndWhenNotOnATerminal) {
  const std::string path = UniqueOutputPath("quiet-progress.gif");
  const ProgramRun run = Vespera("--headless --frames 20 --video " + path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vespera: " + path + ": 20 frames in " + run.err.substr(run.err.find(" in ") + 4));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  std::remove(path.c_str());
}

TEST(VideoTest, ProgressOnATerminalIsABarRedrawnInPlace) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give the run a terminal";
  // A name longer than the terminal is wide: the bar still fits, figures and all.
  const std::string path = UniqueOutputPath("tty-progress-of-a-video-whose-name-alone-is-wider-than-the-terminal.mp4");
  const std::string log = UniqueOutputPath("tty-progress.log");
  // script(1) runs the program on a pseudo-terminal of 100 columns and copies what it shows.
  const std::string command = "script -qec 'stty cols 100; " + kSanitizerEnvironment + "ALSOFT_DRIVERS=null " +
                              VESPERA_BINARY + " --headless --frames 120 --video " + path + "' " + log +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = ReadFile(log);
  EXPECT_NE(shown.find("\r"), std::string::npos) << shown;
  EXPECT_NE(shown.find("120/120 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" fps, 0:00 left"), std::string::npos) << shown;
  int bars = 0;
  std::istringstream redraws(shown);
  for (std::string line; std::getline(redraws, line, '\r');) {
    const size_t start = line.find("vespera: ");
    if (start == std::string::npos) continue;
    line = line.substr(start, line.find_first_of("\033\n", start) - start);
    ++bars;
    EXPECT_LT(line.size(), 100u) << line;
    EXPECT_EQ(line.find("vespera: ..."), 0u) << line;
    EXPECT_NE(line.find("-terminal.mp4 ["), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 5), " left") << line;
  }
  EXPECT_GE(bars, 2) << shown;
  std::remove(path.c_str());
  std::remove(log.c_str());
}

TEST(VideoTest, TheProgressBarShowsFramesPercentRateAndTimeLeft) {
  struct Case {
    long done, total;
    double seconds;
    const char* shown;
  };
  const Case cases[] = {
      {0, 600, 0, "[                        ] 0/600   0% 0 fps, ? left"},
      {150, 600, 1.5, "[######                  ] 150/600  25% 100 fps, 0:05 left"},
      {600, 600, 12, "[########################] 600/600 100% 50 fps, 0:00 left"},
      {30, 3600, 1, "[                        ] 30/3600   1% 30 fps, 1:59 left"},
  };
  for (const Case& c : cases) {
    const Harness::Progress progress("show.mp4", c.total, stderr, 80);
    EXPECT_EQ(progress.barText(c.done, c.seconds), std::string("vespera: show.mp4 ") + c.shown);
  }
}

// A name too long for the line keeps its end, in room for the figures at their usual widest
// (so that it keeps one length while they grow); the figures and the last column stay free.
TEST(VideoTest, TheProgressBarFitsTheTerminalByShorteningTheName) {
  struct Case {
    const char* name;
    long total;
    int columns;
    const char* shown;
  };
  const Case cases[] = {
      {"/home/someone/Videos/fireworks/show.mp4", 600, 108,  // 107 columns: fits
       "vespera: /home/someone/Videos/fireworks/show.mp4 [######                  ] 150/600  25% 100 fps, 0:05 left"},
      {"/home/someone/Videos/fireworks/show.mp4", 600, 107,
       "vespera: ...someone/Videos/fireworks/show.mp4 [######                  ] 150/600  25% 100 fps, 0:05 left"},
      {"/home/someone/Videos/fireworks/show.mp4", 600, 80,
       "vespera: ...ow.mp4 [######                  ] 150/600  25% 100 fps, 0:05 left"},
      {"/home/someone/Vid\u00e9os/feux d\u2019artifice/show.mp4", 600, 100,  // a column a character
       "vespera: ...s/feux d\u2019artifice/show.mp4 [######                  ] 150/600  25% 100 fps, 0:05 left"},
      {"/home/someone/Videos/fireworks/show.mp4", 0, 70,
       "vespera: ...s/show.mp4 150 frames, 100 fps, until the sky is empty"},
      {"show.mp4", 600, 40, "vespera:  [######                  ] 150/600  25% 100 fps, 0:05 left"},
  };
  for (const Case& c : cases) {
    const Harness::Progress progress(c.name, c.total, stderr, c.columns);
    EXPECT_EQ(progress.barText(150, 1.5), c.shown) << c.name << " in " << c.columns << " columns";
  }
}

}  // namespace
