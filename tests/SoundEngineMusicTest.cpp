// The music track through the sound engine: on the rendered output (OpenAL Soft's
// loopback, as a video mixes it) its samples come out where the track has them and
// its position moves exactly with the rendered samples, through pauses, moves and
// its end; it streams a long track in short blocks; its level follows the master
// volume; effects mix over it under the ceiling. On a sound card (the null and the
// wave drivers) it plays in real time.
#include "AudioSupport/SoundEngine.h"
#include "AudioSupport/SoundEngineInternal.h"
#include "CafFixture.h"
#include "SoundTestSupport.h"
#include "WaveRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = kRate / 60;  // one show frame's samples
// OpenAL Soft's output limiter and the master limiter each look 1 ms ahead.
constexpr long kDelay = 2 * kRate / 1000;

// A silent track of `seconds` at `rate` with a click (one sample of 1) at each time.
std::vector<float> ClickTrack(double seconds, int rate, const std::vector<double>& clicks) {
  std::vector<float> track(size_t(std::llround(seconds * rate)), 0.0f);
  for (double t : clicks) track[size_t(std::llround(t * rate))] = 1.0f;
  return track;
}

std::vector<float> Sine(double seconds, int rate, double hz, double amplitude) {
  std::vector<float> track(size_t(std::llround(seconds * rate)));
  for (size_t i = 0; i < track.size(); ++i) track[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
  return track;
}

// Where track time `t` (at `rate`) comes out of the rendered mix, counted from a play at output sample 0.
long Expected(double t, int rate) {
  return long(std::llround(double(std::llround(t * rate)) * kRate / rate)) + kDelay;
}

double Rms(const std::vector<float>& mix, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(mix[i]) * mix[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

class MusicRendered : public testing::Test {
 protected:
  void SetUp() override {
    SoundEngine_UseRenderedOutput(kRate);
    ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  }
  void TearDown() override {
    SoundEngine_Teardown();
    SoundEngine_UseRenderedOutput(0);
    SoundEngine_SetMasterVolume(1.0f);
    SoundEngine_SetMusicLevel(1.0f);
    gMusicFloatSamplesAllowed = true;
  }

  void SetTrack(const std::vector<float>& track, int rate) {
    ASSERT_EQ(SoundEngine_SetMusic(track.data(), track.size(), rate), 0);
  }

  // `n` show frames: the show's update, then the frame's block of the mix (appended to `mix`).
  void Frames(int n) {
    for (int f = 0; f < n; ++f) {
      ASSERT_EQ(SoundEngine_UpdateMusic(), 0);
      const size_t at = mix.size();
      mix.resize(at + 2 * kFrame);
      ASSERT_EQ(SoundEngine_RenderOutput(&mix[at], kFrame), 0);
    }
  }

  double Time() {
    double seconds = -1;
    EXPECT_EQ(SoundEngine_GetMusicTime(&seconds), 0);
    return seconds;
  }

  // The output samples (stereo frames) where a click peaks on the left.
  std::vector<long> Clicks(float threshold = 0.05f) const {
    std::vector<long> at;
    for (size_t i = 0; 2 * i < mix.size(); ++i) {
      const float x = mix[2 * i];
      const bool peak = x > threshold && (i == 0 || x >= mix[2 * i - 2]) && (2 * i + 2 >= mix.size() || x > mix[2 * i + 2]);
      if (peak) at.push_back(long(i));
    }
    return at;
  }

  std::vector<float> mix;  // stereo, left and right interleaved
};

void ExpectClicksNear(const std::vector<long>& heard, const std::vector<long>& expected, long tolerance) {
  ASSERT_EQ(heard.size(), expected.size()) << testing::PrintToString(heard);
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_NEAR(heard[i], expected[i], tolerance) << "click " << i;
}

// Frame by frame at 60 a second, as a video renders: each click at its sample (the
// limiters' look-ahead later), at any track rate and in either sample format, and
// the position after frame f is f/60 s to the last bit, then the track's end.
TEST_F(MusicRendered, ClicksComeOutAtTheirSamplesAndTheTimeIsFramesOverSixty) {
  const std::vector<double> clicks = {0.1003, 0.5, 1.23456, 2.0001, 2.4999};
  struct Case {
    int rate;
    bool floatSamples;
  };
  for (const Case c : {Case{48000, true}, Case{44100, true}, Case{22050, true}, Case{22050, false}, Case{96000, true}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << (c.floatSamples ? "float" : "16-bit") << " blocks");
    gMusicFloatSamplesAllowed = c.floatSamples;
    mix.clear();
    SetTrack(ClickTrack(2.5, c.rate, clicks), c.rate);
    EXPECT_EQ(Time(), 0.0);
    ASSERT_EQ(SoundEngine_PlayMusic(), 0);
    for (int f = 1; f <= 160; ++f) {
      Frames(1);
      ASSERT_EQ(Time(), std::min(f / 60.0, 2.5)) << "after frame " << f;
    }
    std::vector<long> expected;
    for (double t : clicks) expected.push_back(Expected(t, c.rate));
    ExpectClicksNear(Clicks(), expected, 2);
  }
}

// A pause of N frames holds the position and moves every later click by exactly N
// frames; the clicks before it stay.
TEST_F(MusicRendered, APauseOfNFramesShiftsTheRestByNFrames) {
  const std::vector<double> clicks = {0.1, 0.35, 0.6, 0.85, 1.1};
  const std::vector<float> track = ClickTrack(1.5, 22050, clicks);
  for (int pause : {1, 7, 60}) {
    SCOPED_TRACE(testing::Message() << "a pause of " << pause << " frames");
    mix.clear();
    SetTrack(track, 22050);
    ASSERT_EQ(SoundEngine_PlayMusic(), 0);
    Frames(30);
    ASSERT_EQ(SoundEngine_PauseMusic(), 0);
    for (int f = 0; f < pause; ++f) {
      Frames(1);
      ASSERT_EQ(Time(), 0.5);
    }
    ASSERT_EQ(SoundEngine_PlayMusic(), 0);
    Frames(90);
    std::vector<long> expected;
    for (double t : clicks) expected.push_back(Expected(t, 22050) + (t > 0.5 ? long(pause) * kFrame : 0));
    ExpectClicksNear(Clicks(), expected, 0);
    EXPECT_EQ(Time(), 1.5);
  }
}

// A move lands where asked, heard from the next sample: the position reads the
// target at once and then moves with the frames; a click at track time c after a
// move to t at output sample s comes out at s + (c - t). Moves past either end
// stop there.
TEST_F(MusicRendered, AMoveLandsWhereAsked) {
  // None at 0.2 s, where the moves leave from: the crossfade would carry it.
  const std::vector<double> clicks = {0.25, 1.0, 2.0, 2.9};
  const std::vector<float> track = ClickTrack(3.0, 44100, clicks);
  struct Case {
    const char* name;
    bool playingBefore;  // played for 12 frames first, else paused at the start
    double target;
    double landed;          // what the position reads at once
    std::vector<double> heard;  // the clicks heard in the 60 frames after the move, in track time
  };
  const Case cases[] = {
      {"forward while playing", true, 0.9, 0.9, {1.0}},
      {"back while playing", true, 0.15, 0.15, {0.25, 1.0}},
      {"while paused, then play", false, 1.95, 1.95, {2.0, 2.9}},
      {"past the end", true, 7.0, 3.0, {}},
      {"before the start", true, -2.0, 0.0, {0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mix.clear();
    SetTrack(track, 44100);
    if (c.playingBefore) {
      ASSERT_EQ(SoundEngine_PlayMusic(), 0);
    }
    Frames(12);
    const std::vector<long> before = Clicks();
    ASSERT_EQ(SoundEngine_SetMusicTime(c.target), 0);
    const double landed = double(std::llround(c.landed * kRate)) / kRate;
    EXPECT_DOUBLE_EQ(Time(), landed);
    ASSERT_EQ(SoundEngine_PlayMusic(), 0);
    Frames(60);
    EXPECT_NEAR(Time(), std::min(3.0, landed + 1.0), 1e-12);
    const long moved = 12 * kFrame;
    std::vector<long> expected = before;
    for (double t : c.heard) expected.push_back(moved + Expected(t, 44100) - long(std::llround(landed * kRate)));
    ExpectClicksNear(Clicks(), expected, 2);
  }
}

// A move while the music sounds crossfades: no step bigger than the tone's own,
// where a cut from one place to the other would jump by most of its height.
TEST_F(MusicRendered, AMoveWhileSoundingDoesNotClick) {
  SetTrack(Sine(3.0, kRate, 250, 1.0), kRate);
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  Frames(31);  // at 0.5167 s the tone stands at 0.87 of its height ...
  ASSERT_EQ(SoundEngine_SetMusicTime(1.3), 0);  // ... and at 1.3 s at 0
  Frames(10);
  float height = 0, steady = 0, step = 0;  // steps before the move and after it
  for (size_t i = 2 * kFrame; 2 * i + 2 < mix.size(); ++i) {
    const float change = std::fabs(mix[2 * i + 2] - mix[2 * i]);
    float& largest = i < 31 * kFrame ? steady : step;
    largest = std::max(largest, change);
    height = std::max(height, std::fabs(mix[2 * i]));
  }
  ASSERT_GT(height, 0.1f);
  EXPECT_LT(steady, 0.04f * height);
  EXPECT_LT(step, 2 * steady) << "the largest step after the move; the tone's own is " << steady;
}

// At the end the music stops and the position stays at the track's length; a play
// there keeps it; a move back plays again.
TEST_F(MusicRendered, AtTheEndTheMusicStopsAndKeepsTheEnd) {
  SetTrack(Sine(1.0, 22050, 440, 0.5), 22050);
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  Frames(90);
  EXPECT_EQ(Time(), 1.0);
  const size_t end = 2 * size_t(kRate + kDelay + 4);
  EXPECT_GT(Rms(mix, 0, end - 100), 0.05);
  EXPECT_EQ(Rms(mix, end, mix.size()), 0.0) << "sound after the end";
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  Frames(10);
  EXPECT_EQ(Time(), 1.0);
  EXPECT_EQ(Rms(mix, end, mix.size()), 0.0) << "a play at the end";
  ASSERT_EQ(SoundEngine_SetMusicTime(0.5), 0);
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  const size_t again = mix.size();
  Frames(6);
  EXPECT_EQ(Time(), 0.6);
  EXPECT_GT(Rms(mix, again + 2 * kDelay, mix.size()), 0.05);
}

// Ten minutes of silence and a click: never more than the few blocks ahead on the
// device, never more uploaded than what was played and those blocks, and the click
// exactly where it is after ten minutes.
TEST_F(MusicRendered, ATenMinuteTrackStreamsInShortBlocksAndStaysInStep) {
  const std::vector<float> track = ClickTrack(600, 22050, {599.5});
  SetTrack(track, 22050);
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  const MusicStream& music = *sOpenALObject->music;
  const long long ahead = MusicStream::kQueued * music.BlockFrames();
  EXPECT_LE(ahead, kRate / 2) << "half a second queued at most";
  std::vector<float> block(2 * kFrame);
  std::vector<long> clicks;
  int mostQueued = 0;
  for (long f = 0; f < 36000; ++f) {
    ASSERT_EQ(SoundEngine_UpdateMusic(), 0);
    ALint queued = 0;
    alGetSourcei(music.Source(), AL_BUFFERS_QUEUED, &queued);
    mostQueued = std::max(mostQueued, int(queued));
    ASSERT_LE(music.UploadedFrames(), f * kFrame + ahead) << "frame " << f;
    ASSERT_EQ(SoundEngine_RenderOutput(block.data(), kFrame), 0);
    for (int i = 0; i < kFrame; ++i)
      if (block[2 * size_t(i)] > 0.2f) clicks.push_back(f * kFrame + i);
  }
  EXPECT_EQ(mostQueued, MusicStream::kQueued);
  EXPECT_EQ(clicks, std::vector<long>{Expected(599.5, 22050)});
  EXPECT_EQ(Time(), 600.0);
}

// The music's gain is its level times the master volume: the sound button's 0 (or a
// level of 0) is silence, also when switched while it plays.
TEST_F(MusicRendered, TheLevelFollowsTheMasterVolume) {
  const std::vector<float> tone = Sine(1.0, 22050, 330, 0.8);
  auto loudness = [&](float master, float level) {
    SoundEngine_SetMasterVolume(master);
    SoundEngine_SetMusicLevel(level);  // before the track: it takes it when it comes
    mix.clear();
    SetTrack(tone, 22050);
    EXPECT_EQ(SoundEngine_PlayMusic(), 0);
    Frames(30);
    return Rms(mix, 2 * kDelay, mix.size());  // after what the limiters held of the case before
  };
  const double full = loudness(1, 1);
  ASSERT_GT(full, 0.1);
  struct Case {
    float master, level;
    double ratio;
  };
  for (const Case c : {Case{0.5f, 1, 0.5}, Case{1, 0.5f, 0.5}, Case{0.5f, 0.5f, 0.25}, Case{0, 1, 0}, Case{1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << ", level " << c.level);
    const double heard = loudness(c.master, c.level);
    if (c.ratio == 0)
      EXPECT_EQ(heard, 0.0);
    else
      EXPECT_NEAR(heard / full, c.ratio, 0.01);
  }
  // The sound button while the music plays: it fades out over the next frame (the
  // limiters' look-ahead later), silent from then on, and back.
  loudness(1, 1);
  ASSERT_EQ(SoundEngine_SetMasterVolume(0), 0);
  const size_t off = mix.size();
  Frames(10);
  EXPECT_EQ(Rms(mix, off + 2 * (kFrame + kDelay), mix.size()), 0.0);
  ASSERT_EQ(SoundEngine_SetMasterVolume(1), 0);
  const size_t on = mix.size();
  Frames(10);
  EXPECT_NEAR(Rms(mix, on + 2 * kFrame, mix.size()) / full, 1.0, 0.05);
}

// Bursts over music at full scale: the mix stays under the ceiling, the music
// still heard between them.
TEST_F(MusicRendered, EffectsOverTheMusicStayUnderTheCeiling) {
  const std::string loud = caftest::WriteTemp("music-burst.caf", caftest::ToneFile(440, 0.3, 0.9));
  std::vector<SoundEngineEffectID> ids(8);
  for (SoundEngineEffectID& id : ids) ASSERT_EQ(SoundEngine_LoadEffect(loud.c_str(), &id), 0);
  std::vector<float> track = Sine(4.0, 22050, 110, 1.0);
  for (size_t i = 0; i < track.size(); ++i) track[i] = track[i] > 0 ? 1.0f : -1.0f;  // a square wave: full scale throughout
  SetTrack(track, 22050);
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  Frames(60);
  for (SoundEngineEffectID id : ids) {
    ASSERT_EQ(SoundEngine_StartEffect(id), 0);
    Frames(3);
  }
  Frames(60);
  float peak = 0;
  for (float x : mix) peak = std::max(peak, std::fabs(x));
  EXPECT_LE(peak, kRenderedCeiling);
  EXPECT_GT(Rms(mix, 0, 2 * 60 * kFrame), 0.2) << "the music alone";
}

// The calls' answers without an engine, without a track and for values that make
// no sense; a refused call changes nothing, and the engine plays its own copy.
TEST_F(MusicRendered, CallsAnswerWithoutAnEngineOrATrackAndRefuseNonsense) {
  double seconds = -1;
  SoundEngine_Teardown();
  for (SoundEngineStatus status : {SoundEngine_SetMusic(nullptr, 0, 0), SoundEngine_SetMusicTime(1), SoundEngine_PlayMusic(),
                                   SoundEngine_PauseMusic(), SoundEngine_UpdateMusic(), SoundEngine_GetMusicTime(&seconds),
                                   SoundEngine_GetMusicLatency(&seconds)})
    EXPECT_EQ(status, kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetMusicLevel(1), 0) << "kept for later";

  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  for (SoundEngineStatus status :
       {SoundEngine_SetMusicTime(1), SoundEngine_PlayMusic(), SoundEngine_PauseMusic(), SoundEngine_UpdateMusic(),
        SoundEngine_GetMusicTime(&seconds), SoundEngine_GetMusicLatency(&seconds)})
    EXPECT_EQ(status, kSoundEngineNoMusic);
  EXPECT_EQ(seconds, -1.0);

  std::vector<float> track = ClickTrack(1.0, 22050, {0.25});
  SetTrack(track, 22050);
  EXPECT_EQ(SoundEngine_SetMusic(track.data(), track.size(), 0), AL_INVALID_VALUE);
  EXPECT_EQ(SoundEngine_SetMusic(track.data(), track.size(), -44100), AL_INVALID_VALUE);
  ASSERT_EQ(SoundEngine_SetMusicTime(0.125), 0);
  EXPECT_EQ(SoundEngine_SetMusicTime(std::nan("")), AL_INVALID_VALUE);
  EXPECT_EQ(Time(), 0.125) << "the track and its place stay after refusals";
  std::fill(track.begin(), track.end(), 0.0f);  // the caller's samples are the caller's
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  ASSERT_EQ(SoundEngine_GetMusicLatency(&seconds), 0);
  EXPECT_EQ(seconds, 0.0) << "the rendered output is heard as it is mixed";
  Frames(15);
  ExpectClicksNear(Clicks(), {Expected(0.25, 22050) - long(std::llround(0.125 * kRate))}, 2);

  EXPECT_EQ(SoundEngine_SetMusic(track.data(), 0, 22050), 0) << "no samples: no track";
  EXPECT_EQ(SoundEngine_PlayMusic(), kSoundEngineNoMusic);
  SetTrack(track, 22050);
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  EXPECT_EQ(SoundEngine_PlayMusic(), kSoundEngineNoMusic) << "a new engine has no track";
}

// ---- On a sound card ----

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The show's frames for `seconds`: an update and a wait of 1/60 s each.
void PlayFor(double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (Since(start) < seconds) {
    EXPECT_EQ(SoundEngine_UpdateMusic(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

// The null driver mixes in real time: the position moves no faster than the clock and,
// started from silence, its latency behind it; a move reads its target at once (the
// device's latency allowed for), a pause holds it.
TEST(MusicOnASoundCard, ThePositionFollowsTheDevice) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  const std::vector<float> track(size_t(60 * 22050), 0.1f);
  ASSERT_EQ(SoundEngine_SetMusic(track.data(), track.size(), 22050), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  PlayFor(0.4);
  double seconds = -1, latency = -1;
  ASSERT_EQ(SoundEngine_GetMusicTime(&seconds), 0);
  ASSERT_EQ(SoundEngine_GetMusicLatency(&latency), 0);
  EXPECT_GT(latency, 0.0);
  EXPECT_LT(latency, 0.2);
  EXPECT_GT(seconds, 0.0);
  EXPECT_LE(seconds, Since(start) - latency + 1e-3);
  ASSERT_EQ(SoundEngine_SetMusicTime(30), 0);
  ASSERT_EQ(SoundEngine_GetMusicTime(&seconds), 0);
  EXPECT_NEAR(seconds, 30, 0.03);
  ASSERT_EQ(SoundEngine_PauseMusic(), 0);
  double paused = -1;
  ASSERT_EQ(SoundEngine_GetMusicTime(&paused), 0);
  PlayFor(0.1);
  ASSERT_EQ(SoundEngine_GetMusicTime(&seconds), 0);
  EXPECT_EQ(seconds, paused);
  SoundEngine_Teardown();
}

// A show that stalls for longer than the queue ahead: the music stops where its
// blocks end, and the next update plays on from there.
TEST(MusicOnASoundCard, AfterAStallTheNextUpdatePlaysOnFromWhereItStopped) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  const std::vector<float> track(size_t(60 * 22050), 0.1f);
  ASSERT_EQ(SoundEngine_SetMusic(track.data(), track.size(), 22050), 0);
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  const MusicStream& music = *sOpenALObject->music;
  const double queued = double(MusicStream::kQueued * music.BlockFrames()) / music.DeviceRate();
  std::this_thread::sleep_for(std::chrono::duration<double>(queued + 0.4));
  double seconds = -1;
  ASSERT_EQ(SoundEngine_GetMusicTime(&seconds), 0);
  EXPECT_DOUBLE_EQ(seconds, queued) << "all it had, and no more";
  PlayFor(0.3);
  ASSERT_EQ(SoundEngine_GetMusicTime(&seconds), 0);
  EXPECT_GT(seconds, queued);
  EXPECT_LT(seconds, queued + 0.3);
  SoundEngine_Teardown();
}

// Recorded by the wave driver (in a child process): the track is heard whole and
// unbroken, fed once a frame.
TEST(MusicOnASoundCard, TheWaveDriverHearsTheTrackUnbroken) {
  const std::string wav = (caftest::TempDir() / "music.wav").string();
  const std::string conf = caftest::WriteTemp("music-alsoft.conf", {});
  WriteWaveDriverConfig(conf, wav);
  soundtest::ExpectChildPassed(soundtest::RunInChild("MusicOnASoundCardChild.PlaysATrack",
                                                     {{"ALSOFT_CONF", conf}, {"ALSOFT_DRIVERS", "wave"}}));
  const Recording heard = ReadWave(wav);
  const auto bursts = heard.Bursts(0.02f);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_NEAR(bursts[0].second - bursts[0].first, 1.5, 0.03);
  // Unbroken: a tone of 300 Hz is near zero for a sample or two at a time, never for a millisecond.
  size_t quiet = 0, longestQuiet = 0;
  for (size_t i = heard.Index(bursts[0].first); i < heard.Index(bursts[0].second); ++i) {
    quiet = std::fabs(heard.samples[i]) < 0.002f ? quiet + 1 : 0;
    longestQuiet = std::max(longestQuiet, quiet);
  }
  EXPECT_LT(longestQuiet, size_t(heard.rate / 1000));
}
TEST(MusicOnASoundCardChild, PlaysATrack) {
  if (!soundtest::InChild()) GTEST_SKIP() << "runs in its own process";
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  const std::vector<float> tone = Sine(1.5, 22050, 300, 0.6);
  ASSERT_EQ(SoundEngine_SetMusic(tone.data(), tone.size(), 22050), 0);
  ASSERT_EQ(SoundEngine_PlayMusic(), 0);
  PlayFor(1.8);
  double seconds = -1;
  EXPECT_EQ(SoundEngine_GetMusicTime(&seconds), 0);
  EXPECT_EQ(seconds, 1.5);
  SoundEngine_Teardown();
}

}  // namespace
