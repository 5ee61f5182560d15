// The sound engine on its rendered output (OpenAL Soft's loopback device): the mix
// comes out block by block when asked, silent until a sound starts, scaled by the
// master volume, the same every time, and never over its ceiling; and the master
// limiter that keeps it there.
#include "AudioSupport/SoundEngine.h"
#include "AudioSupport/SoundEngineInternal.h"
#include "CafFixture.h"
#include "SoundTestSupport.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 800;

class SoundEngineRendered : public testing::Test {
 protected:
  void SetUp() override {
    tone = caftest::WriteTemp("render-tone.caf", caftest::ToneFile(440, 0.5, 0.5));
    SoundEngine_UseRenderedOutput(kRate);
  }
  void TearDown() override {
    SoundEngine_Teardown();
    SoundEngine_UseRenderedOutput(0);
    SoundEngine_SetMasterVolume(1.0f);
  }

  // A fresh engine at `volume` that starts the tone after `silentBlocks` blocks;
  // the mix of `blocks` blocks in all.
  std::vector<float> Mix(float volume, int silentBlocks, int blocks) {
    EXPECT_EQ(SoundEngine_Initialize(44100.0f), 0);
    SoundEngineEffectID id = 0;
    EXPECT_EQ(SoundEngine_LoadEffect(tone.c_str(), &id), 0);
    EXPECT_EQ(SoundEngine_SetMasterVolume(volume), 0);  // the effects loaded so far take it
    std::vector<float> mix(size_t(blocks) * kBlock * 2, 7.0f);
    for (int block = 0; block < blocks; ++block) {
      if (block == silentBlocks) {
        EXPECT_EQ(SoundEngine_StartEffect(id), 0);
      }
      EXPECT_EQ(SoundEngine_RenderOutput(&mix[size_t(block) * kBlock * 2], kBlock), 0);
    }
    SoundEngine_Teardown();
    return mix;
  }

  static double Loudness(const std::vector<float>& mix, int fromBlock, int toBlock) {
    double sum = 0;
    for (size_t i = size_t(fromBlock) * kBlock * 2; i < size_t(toBlock) * kBlock * 2; ++i) sum += mix[i] * mix[i];
    return std::sqrt(sum / ((toBlock - fromBlock) * kBlock * 2));
  }

  std::string tone;
};

TEST_F(SoundEngineRendered, IsSilentUntilTheStartAndLoudFromItsBlock) {
  const std::vector<float> mix = Mix(1.0f, 3, 10);
  EXPECT_EQ(Loudness(mix, 0, 3), 0.0) << "the engine played before the start";
  EXPECT_GT(Loudness(mix, 3, 4), 0.05) << "the start is heard in the block after it";
  EXPECT_GT(Loudness(mix, 4, 10), 0.05);
}

TEST_F(SoundEngineRendered, TheMasterVolumeScalesTheMix) {
  const double full = Loudness(Mix(1.0f, 0, 10), 0, 10);
  const double half = Loudness(Mix(0.5f, 0, 10), 0, 10);
  EXPECT_NEAR(half / full, 0.5, 0.02);
  EXPECT_EQ(Loudness(Mix(0.0f, 0, 10), 0, 10), 0.0);
}

TEST_F(SoundEngineRendered, TwoEnginesMixTheSameSamples) {
  EXPECT_TRUE(Mix(1.0f, 2, 8) == Mix(1.0f, 2, 8));
}

TEST_F(SoundEngineRendered, OnlyARenderedOutputRenders) {
  float block[2 * kBlock];
  EXPECT_EQ(SoundEngine_RenderOutput(block, kBlock), kSoundEngineNoDevice) << "no engine";
  SoundEngine_UseRenderedOutput(0);
  if (SoundEngine_Initialize(44100.0f) == 0) {
    EXPECT_EQ(SoundEngine_RenderOutput(block, kBlock), kSoundEngineNoDevice) << "the sound card's engine";
  }
}

// Eight loud copies at once would be several times full scale: the file's mix stays
// under its ceiling, and still loud.
TEST_F(SoundEngineRendered, ALoudMixStaysUnderTheCeilingAndLoud) {
  const std::string loud = caftest::WriteTemp("render-loud.caf", caftest::ToneFile(440, 0.5, 0.9));
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  std::vector<SoundEngineEffectID> ids(8);
  for (SoundEngineEffectID& id : ids) ASSERT_EQ(SoundEngine_LoadEffect(loud.c_str(), &id), 0);
  for (SoundEngineEffectID id : ids) ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  std::vector<float> mix(size_t(20) * kBlock * 2);
  for (int block = 0; block < 20; ++block) ASSERT_EQ(SoundEngine_RenderOutput(&mix[size_t(block) * kBlock * 2], kBlock), 0);
  float peak = 0;
  for (float sample : mix) peak = std::max(peak, std::fabs(sample));
  EXPECT_LE(peak, kRenderedCeiling);
  EXPECT_GT(peak, 0.8f * kRenderedCeiling);
}

// What this OpenAL Soft offers is asked at run time: where a device has the output
// limiter, the engine's context has it on, and the master keeps its headroom.
TEST_F(SoundEngineRendered, EveryDeviceHasTheHeadroomAndTheLibrarysLimiter) {
  for (int rate : {kRate, 0}) {
    SCOPED_TRACE(rate ? "the loopback" : "the sound card (the null driver)");
    SoundEngine_UseRenderedOutput(rate);
    ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
    ALCdevice* device = sOpenALObject->device;
    ASSERT_TRUE(alcIsExtensionPresent(device, "ALC_SOFT_output_limiter")) << "OpenAL Soft has had it since 1.18";
    ALCint limiter = -1;
    alcGetIntegerv(device, ALC_OUTPUT_LIMITER_SOFT, 1, &limiter);
    EXPECT_EQ(limiter, ALC_TRUE);
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, kMasterHeadroom);
    SoundEngine_Teardown();
  }
}

// ---- The master limiter ----

constexpr int kLookAhead = kRate / 1000;

// Stereo frames: left = `left(i)`, right = `right(i)`.
template <typename Left, typename Right>
std::vector<float> Stereo(int frames, Left left, Right right) {
  std::vector<float> samples(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    samples[2 * size_t(i)] = left(i);
    samples[2 * size_t(i) + 1] = right(i);
  }
  return samples;
}

std::vector<float> Limited(std::vector<float> samples, int block = kBlock) {
  MasterLimiter limiter(kRate, kRenderedCeiling);
  const int frames = int(samples.size() / 2);
  for (int at = 0; at < frames; at += block) limiter.Process(&samples[2 * size_t(at)], std::min(block, frames - at));
  return samples;
}

float Sine(int i, double hz, double amplitude) {
  return float(amplitude * std::sin(2.0 * M_PI * hz * i / kRate));
}

TEST(MasterLimiterTest, AMixUnderTheCeilingPassesExactlyLaterByTheLookAhead) {
  const std::vector<float> in = Stereo(
      kRate, [](int i) { return Sine(i, 440, 0.85); }, [](int i) { return Sine(i, 660, 0.3); });
  const std::vector<float> out = Limited(in);
  for (size_t i = 0; i < size_t(2 * kLookAhead); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  for (size_t i = 0; i + 2 * kLookAhead < in.size(); ++i) ASSERT_EQ(out[i + 2 * kLookAhead], in[i]) << i;
}

TEST(MasterLimiterTest, NothingLeavesOverTheCeilingAndLoudStaysLoud) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
  const std::vector<float> loudNoise = Stereo(kRate / 2, [&](int) { return noise(random); }, [&](int) { return noise(random); });
  struct Case {
    const char* name;
    std::vector<float> in;
  };
  const Case cases[] = {
      {"one sample of 4 in silence", Stereo(kRate / 10, [](int i) { return i == 1000 ? 4.0f : 0.0f; }, [](int) { return 0.0f; })},
      {"a sine of 3 that starts at once", Stereo(kRate / 2, [](int i) { return Sine(i, 440, 3); }, [](int i) { return Sine(i, 440, -3); })},
      {"a square wave at full scale", Stereo(kRate / 2, [](int i) { return (i / 50) % 2 ? 1.0f : -1.0f; }, [](int) { return 0.5f; })},
      {"noise up to 2", loudNoise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float peak = 0;
    for (float sample : Limited(c.in)) peak = std::max(peak, std::fabs(sample));
    EXPECT_LE(peak, kRenderedCeiling * 1.000001f);
    EXPECT_GT(peak, 0.95f * kRenderedCeiling);
  }
}

// A peak takes the gain down for a moment, not for good; both channels take the
// same gain, so a sound keeps its place between them.
TEST(MasterLimiterTest, TheGainComesBackAfterAPeakAndIsTheSameOnBothChannels) {
  const int peakAt = kRate / 10 + 7;  // where the sines are far from zero
  const std::vector<float> in = Stereo(
      kRate, [&](int i) { return i == peakAt ? 3.0f : Sine(i, 440, 0.3); }, [](int i) { return Sine(i, 440, 0.3); });
  const std::vector<float> out = Limited(in);
  // The gain frame i took on a channel, where the sample is far enough from zero to tell.
  auto gain = [&](int i, int channel) {
    const float before = in[2 * size_t(i) + size_t(channel)];
    return std::fabs(before) < 0.01f ? -1.0f : out[2 * size_t(i + kLookAhead) + size_t(channel)] / before;
  };
  EXPECT_NEAR(gain(peakAt, 0), kRenderedCeiling / 3, 1e-4);
  for (int i = 0; i + kLookAhead < kRate; ++i) {
    if (gain(i, 0) < 0 || gain(i, 1) < 0) continue;
    ASSERT_NEAR(gain(i, 1), gain(i, 0), 1e-4f) << "frame " << i;
    if (i > peakAt + kRate / 2) {
      ASSERT_GT(gain(i, 1), 0.99f) << "the gain stayed down at frame " << i;
    }
  }
}

TEST(MasterLimiterTest, BlocksOfAnySizeGiveTheSameSamples) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
  const std::vector<float> in = Stereo(kRate / 4, [&](int) { return noise(random); }, [&](int) { return noise(random); });
  const std::vector<float> whole = Limited(in, kRate);
  for (int block : {1, 47, 800}) {
    SCOPED_TRACE(block);
    EXPECT_TRUE(Limited(in, block) == whole);
  }
}

}  // namespace
