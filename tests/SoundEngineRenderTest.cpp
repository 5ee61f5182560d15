// The sound engine on its rendered output (OpenAL Soft's loopback device): the mix
// comes out block by block when asked, silent until a sound starts, scaled by the
// master volume, and the same every time.
#include "AudioSupport/SoundEngine.h"
#include "CafFixture.h"
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
