// The sound engine with the real OpenAL Soft: its codes and state on the null
// driver, and what it plays, heard through the wave-file driver in a child process.
#include "AudioSupport/SoundEngineInternal.h"
#include "CafFixture.h"
#include "Platform/FrameSteps.h"
#include "Platform/ThreadPolicy.h"
#include "SoundTestSupport.h"
#include "WaveRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace caftest;
using soundtest::StdoutCapture;

namespace {

// Blocks the calling thread for at least the given time. The tests rely on real time passing,
// because the sound device mixes on its own while they sleep.
void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Waits until `done` holds or a few seconds have passed (a loaded machine mixes late).
template <typename Condition>
bool WaitFor(Condition done) {
  // At most 300 looks 10 ms apart, so about three seconds. The condition is tried once more after
  // the last sleep, so a change during that sleep still counts.
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    Sleep(0.01);
  }
  return done();
}

// A query that OpenAL refuses leaves the variable untouched, so -1 comes back. No test expects -1,
// so a bad source name shows up as a failed comparison instead of a stale value.
float SourceFloat(ALuint source, ALenum attribute) {
  ALfloat value = -1.0f;
  alGetSourcef(source, attribute, &value);
  return value;
}

// The integer twin of SourceFloat, with the same -1 for a refused query. It also reads states,
// flags and buffer names, which OpenAL returns as integers.
ALint SourceInt(ALuint source, ALenum attribute) {
  ALint value = -1;
  alGetSourcei(source, attribute, &value);
  return value;
}

// Lower case and without a 0x prefix, to match the engine's printed lines: AL_INVALID_VALUE,
// 40963, becomes "a003".
std::string ToHex(int value) {
  char text[16];
  snprintf(text, sizeof text, "%x", value);
  return text;
}

// White noise: copies that start a little apart still add up in power.
Bytes NoiseFile(double seconds, double amplitude) {
  std::vector<int16_t> samples(size_t(seconds * 44100));
  uint32_t state = 12345;
  for (int16_t& s : samples) {
    // A linear congruential generator with a fixed seed, so each run gets the same noise; the
    // unsigned product wraps modulo 2^32 by definition. The sample uses only the upper 16 bits,
    // because the low bits of such a generator repeat quickly. They give -32768 to 32767 after
    // centring, so amplitude 0.2 yields about -6554 to 6553. An amplitude above 1 would leave the
    // int16_t range.
    state = state * 1664525u + 1013904223u;
    s = int16_t(std::lround(amplitude * (double(state >> 16) - 32768.0)));
  }
  return MakeCaf(Pcm(16, 1), Pcm16LE(samples));
}

// ---- Codes and state on the null driver ----

class SoundEngineApi : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the driver is chosen before a test opens a
  // device. The looping suites derive from this fixture and inherit the call.
  static void SetUpTestSuite() { soundtest::PreferNullDriver(); }
  // The engine and the master gain are globals shared by all tests in the process. The gain can be
  // set with no engine at all, so it is put back separately from the teardown. The tone lasts 0.5
  // s, which is 22050 samples.
  void SetUp() override {
    SoundEngine_Teardown();
    SoundEngine_SetMasterVolume(1.0f);
    tone = WriteTemp("tone.caf", ToneFile(440, 0.5, 0.5));
  }
  void TearDown() override {
    SoundEngine_Teardown();
    SoundEngine_SetMasterVolume(1.0f);
  }
  // Uses EXPECT because a function that returns a value cannot use the ASSERT macros. After a
  // failed load it normally returns 0, an id the engine reports as unknown, so later checks fail
  // too.
  SoundEngineEffectID Load() {
    SoundEngineEffectID id = 0;
    EXPECT_EQ(SoundEngine_LoadEffect(tone.c_str(), &id), 0);
    return id;
  }

  std::string tone;
};

TEST_F(SoundEngineApi, BeforeInitialisationEveryCallSaysSoAndChangesNothing) {
  StdoutCapture capture;
  EXPECT_EQ(SoundEngine_StartEffect(1), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetEffectPosition(1, 1, 2, 3), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetEffectLevel(1, 0.5f), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetEffectPitch(1, 0.5f), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetListenerPosition(0, 0, 0), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetReferenceDistance(3), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetMaxDistance(15), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_ReloadEffects(), kSoundEngineNotInitialized);
  // An arbitrary value the engine would not produce here, so the check below proves that a refused
  // getter leaves its output alone.
  float level = 7;
  EXPECT_EQ(SoundEngine_GetEffectLevel(1, &level), kSoundEngineNotInitialized);
  EXPECT_EQ(level, 7);
  // The exception among these calls: with no engine the master volume is still accepted and kept
  // in the global gain. Teardown likewise succeeds with nothing to destroy, even twice in a row.
  EXPECT_EQ(SoundEngine_SetMasterVolume(0.25f), 0);
  EXPECT_EQ(gMasterVolumeGain, 0.25f);
  EXPECT_EQ(SoundEngine_Teardown(), 0);
  EXPECT_EQ(SoundEngine_Teardown(), 0);
  EXPECT_EQ(sOpenALObject, nullptr);
  EXPECT_EQ(sBackgroundTrackMgr, nullptr);
  EXPECT_EQ(capture.Finish(), "");
}

TEST_F(SoundEngineApi, InitialiseBuildsDeviceContextAndManagerWithoutMixerExtension) {
  StdoutCapture capture;
  SoundEngineStatus status = SoundEngine_Initialize(44100.0f);
  EXPECT_EQ(capture.Finish(), "");
  ASSERT_EQ(status, 0);
  ASSERT_NE(sOpenALObject, nullptr);
  ASSERT_NE(sBackgroundTrackMgr, nullptr);
  EXPECT_EQ(sOpenALObject->mixerOutputRate, 44100.0f);
  EXPECT_EQ(sOpenALObject->effectsVolume, 1.0f);
  EXPECT_NE(sOpenALObject->device, nullptr);
  EXPECT_EQ(alcGetCurrentContext(), sOpenALObject->context);
  EXPECT_EQ(sOpenALObject->effects->Size(), 0u);
  EXPECT_EQ(sBackgroundTrackMgr->queue, nullptr);
  EXPECT_EQ(sBackgroundTrackMgr->volume, 1.0f);
  EXPECT_EQ(SoundEngine_SetListenerPosition(1, 2, 3), 0);
  ALfloat x, y, z;
  // The listener belongs to the current context, so reading the position straight from OpenAL also
  // shows that the engine's context is the one in use.
  alGetListener3f(AL_POSITION, &x, &y, &z);
  EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 2, 3}));
}

TEST_F(SoundEngineApi, InitialiseAgainDestroysEveryEarlierEffect) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  Load();
  Load();
  // There is deliberately no teardown before this second call: it must drop the two loaded effects
  // itself.
  ASSERT_EQ(SoundEngine_Initialize(0.0f), 0);
  EXPECT_EQ(sOpenALObject->effects->Size(), 0u);
  // Checked apart from the comparison below, which would also hold if both contexts were null.
  // Destroying the old engine must not leave the new one without a current context.
  EXPECT_NE(alcGetCurrentContext(), nullptr);
  EXPECT_EQ(alcGetCurrentContext(), sOpenALObject->context);
}

TEST_F(SoundEngineApi, LoadWithoutInitialisationBuildsAnEngineWithoutManagerOrMixerRate) {
  SoundEngineEffectID id = 0;
  // The load finds no engine and builds one itself. Unlike SoundEngine_Initialize it creates no
  // track manager and leaves the mixer rate at 0, yet effects must load, start and follow the
  // master volume as usual.
  ASSERT_EQ(SoundEngine_LoadEffect(tone.c_str(), &id), 0);
  EXPECT_NE(id, 0u);
  ASSERT_NE(sOpenALObject, nullptr);
  EXPECT_EQ(sBackgroundTrackMgr, nullptr);
  EXPECT_EQ(sOpenALObject->mixerOutputRate, 0.0f);
  EXPECT_EQ(SoundEngine_StartEffect(id), 0);
  EXPECT_EQ(SoundEngine_SetMasterVolume(0.5f), 0) << "works without the manager too";
  EXPECT_EQ(SourceFloat(id, AL_GAIN), 0.5f);
}

TEST_F(SoundEngineApi, EveryLoadIsAnEffectOfItsOwn) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  std::vector<SoundEngineEffectID> ids = {Load(), Load(), Load()};
  std::vector<SoundEngineEffectID> sorted = ids;
  // std::unique only finds equal neighbours, so the copy is sorted first. It returns the end
  // iterator exactly when no value occurs twice. The original order stays in `ids` for the loops
  // below.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "three distinct ids";
  EXPECT_EQ(sOpenALObject->effects->Size(), 3u);
  for (SoundEngineEffectID id : ids) {
    SoundEngineEffect* effect = sOpenALObject->effects->Get(id);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->source, id) << "the id is the source name";
    EXPECT_EQ(SourceInt(id, AL_BUFFER), ALint(effect->loopBuffer)) << "one static buffer";
    // The tone is 0.5 s of 16-bit mono at 44100 Hz: 22050 samples of two bytes, 44100 bytes in
    // all.
    EXPECT_EQ(effect->loopBytes, 2u * 22050u);
  }
  // All three are started before the first state is read. With start and check in one loop, an
  // engine that stopped the previous effect at each start would pass unnoticed.
  for (SoundEngineEffectID id : ids) EXPECT_EQ(SoundEngine_StartEffect(id), 0);
  for (SoundEngineEffectID id : ids) EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING) << "all sound at once";
}

TEST_F(SoundEngineApi, FailedLoadLeavesTheSlotAndTheTable) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  std::string broken = WriteTemp("broken.caf", Bytes(30, 'x'));
  // Each case fails at a different point: no path at all, a path that cannot be opened, and a file
  // of 30 bytes that is no CAF file. The status expected from the load also appears in decimal in
  // its last printed line.
  struct Case {
    const char* name;
    const char* path;
    SoundEngineStatus status;
  } cases[] = {
      {"null path", nullptr, kSoundEngineNoFileURL},
      {"missing file", "/nonexistent/sound.caf", Platform::kAudioFileOpenError},
      {"not a sound file", broken.c_str(), Platform::kAudioFileNotCAFError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker value: finding it unchanged after the call shows that a failed load writes no id. A
    // success further down has to replace it.
    SoundEngineEffectID slot = 77;
    StdoutCapture capture;
    EXPECT_EQ(SoundEngine_LoadEffect(c.path, &slot), c.status);
    EXPECT_EQ(capture.Finish(), soundtest::OpenFailureLines(c.status) + "Error loading looping file info: " +
                                    std::to_string(c.status) + "\n");
    EXPECT_EQ(slot, 77u);
    EXPECT_EQ(sOpenALObject->effects->Size(), 0u);
  }
  SoundEngineEffectID slot = 77;
  EXPECT_EQ(SoundEngine_LoadEffect(tone.c_str(), nullptr), 0) << "a null slot only loses the id";
  EXPECT_EQ(SoundEngine_LoadEffect(tone.c_str(), &slot), 0);
  EXPECT_NE(slot, 77u);
}

// The error of a source that could not be made surfaces at the next check, the
// buffer's, and the load fails cleanly instead of handing out source 0.
TEST_F(SoundEngineApi, RunningOutOfSourcesFailsTheLoad) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  std::string tiny = WriteTemp("tiny.caf", ToneFile(440, 0.01, 0.5));
  SoundEngineStatus status = 0;
  SoundEngineEffectID id = 0, slot = 0;
  std::string lines;
  // Loads the tiny effect until a load fails; 2000 is only a ceiling that keeps the loop finite.
  // `lines` is overwritten on each round, so afterwards it holds just what the failing load
  // printed.
  for (int i = 0; i < 2000 && status == 0; ++i) {
    StdoutCapture capture;
    status = SoundEngine_LoadEffect(tiny.c_str(), &id);
    lines = capture.Finish();
    // Remembers the last id that was really handed out. `id` is the variable passed to each load,
    // so the two differ afterwards if the failing load wrote to it.
    if (status == 0) slot = id;
  }
  ASSERT_NE(status, 0) << "this OpenAL limits its sources";
  // The same status is printed twice, first in hex and then in decimal: 40965, for example, would
  // appear as "a005" and then as "40965".
  EXPECT_EQ(lines, "Error generating buffer\n: " + ToHex(status) + "\nError loading looping file info: " +
                       std::to_string(status) + "\n");
  EXPECT_EQ(id, slot) << "the failed load wrote no id";
  EXPECT_EQ(SoundEngine_StartEffect(slot), 0) << "the effects loaded before still play";
}

TEST_F(SoundEngineApi, UnknownIdsChangeNothing) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  SoundEngineEffectID id = Load();
  // Only one effect is loaded, so any other number is absent from the table. Zero is tried as
  // well, since OpenAL never uses it as a source name.
  SoundEngineEffectID unknown = id + 1000;
  StdoutCapture capture;
  EXPECT_EQ(SoundEngine_StartEffect(unknown), kSoundEngineUnknownEffect);
  EXPECT_EQ(SoundEngine_SetEffectPosition(unknown, 5, 5, 5), kSoundEngineUnknownEffect);
  EXPECT_EQ(SoundEngine_SetEffectLevel(unknown, 0.1f), kSoundEngineUnknownEffect);
  EXPECT_EQ(SoundEngine_SetEffectPitch(unknown, 0.1f), kSoundEngineUnknownEffect);
  EXPECT_EQ(SoundEngine_StartEffect(0), kSoundEngineUnknownEffect);
  EXPECT_EQ(capture.Finish(), "");
  // The one loaded effect must still have OpenAL's defaults: gain 1, pitch 1 and a state of never
  // having been played. A call that fell back to some existing effect would show here.
  EXPECT_EQ(SourceFloat(id, AL_GAIN), 1.0f);
  EXPECT_EQ(SourceFloat(id, AL_PITCH), 1.0f);
  EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_INITIAL);
}

TEST_F(SoundEngineApi, PositionLevelAndPitchLiveInTheSource) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  SoundEngineEffectID id = Load();
  EXPECT_EQ(SoundEngine_SetEffectPosition(id, 1, -2, 3), 0);
  ALfloat x, y, z;
  alGetSource3f(id, AL_POSITION, &x, &y, &z);
  // Exact comparison is fine, as small whole numbers have exact float forms. The negative
  // coordinate would reveal a lost sign.
  EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, -2, 3}));
  EXPECT_EQ(SoundEngine_SetEffectPitch(id, 0.4f), 0);
  float pitch = 0, level = 0;
  EXPECT_EQ(SoundEngine_GetEffectPitch(id, &pitch), 0);
  EXPECT_FLOAT_EQ(pitch, 0.4f);
  EXPECT_EQ(SoundEngine_SetEffectLevel(id, 0.2f), 0);
  EXPECT_EQ(SoundEngine_GetEffectLevel(id, &level), 0);
  EXPECT_FLOAT_EQ(level, 0.2f);
  // OpenAL's own refusals pass through unchanged.
  EXPECT_EQ(SoundEngine_SetEffectPitch(id, -1.0f), AL_INVALID_VALUE);
  EXPECT_EQ(SoundEngine_SetEffectLevel(id, -1.0f), AL_INVALID_VALUE);
  // Read from the source itself: the refused -1 must leave the earlier pitch of 0.4 in force.
  EXPECT_FLOAT_EQ(SourceFloat(id, AL_PITCH), 0.4f);
}

TEST_F(SoundEngineApi, MasterVolumeScalesLevelsAndResetsEveryEffect) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  SoundEngineEffectID a = Load(), b = Load();
  EXPECT_EQ(SoundEngine_SetEffectLevel(a, 0.5f), 0);
  EXPECT_EQ(SoundEngine_SetEffectLevel(b, 0.25f), 0);
  // The two setters write the same source gain in different ways. The master volume puts its own
  // value into every source, while an effect level is multiplied by the master first. So a level
  // of 0.5 gives 0.5 × 0 = 0 while muted, and 0.5 × 1 = 0.5 once the master is back at 1. A caller
  // who wants individual levels must set them again after each master change.
  EXPECT_EQ(SoundEngine_SetMasterVolume(0.0f), 0);
  EXPECT_EQ(SourceFloat(a, AL_GAIN), 0.0f);
  EXPECT_EQ(SourceFloat(b, AL_GAIN), 0.0f);
  EXPECT_EQ(SoundEngine_SetEffectLevel(a, 0.5f), 0);
  EXPECT_EQ(SourceFloat(a, AL_GAIN), 0.0f) << "levels are scaled by the master gain";
  EXPECT_EQ(SoundEngine_SetMasterVolume(1.0f), 0);
  EXPECT_EQ(SourceFloat(a, AL_GAIN), 1.0f) << "individual levels are discarded";
  EXPECT_EQ(SourceFloat(b, AL_GAIN), 1.0f);
  EXPECT_EQ(SoundEngine_SetEffectLevel(a, 0.5f), 0);
  EXPECT_EQ(SourceFloat(a, AL_GAIN), 0.5f);
  EXPECT_EQ(SoundEngine_SetMasterVolume(-1.0f), AL_INVALID_VALUE) << "the first OpenAL error comes back";
}

TEST_F(SoundEngineApi, DistancesReachEveryEffectLoadedBeforeThem) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  // With no effects there is no source to write to, and the call still succeeds. The value is not
  // kept for later loads, which is why it is set again after the three effects exist.
  EXPECT_EQ(SoundEngine_SetReferenceDistance(3.0f), 0) << "no effects yet";
  std::vector<SoundEngineEffectID> ids = {Load(), Load(), Load()};
  EXPECT_EQ(SoundEngine_SetReferenceDistance(3.0f), 0);
  EXPECT_EQ(SoundEngine_SetMaxDistance(15.0f), 0);
  for (SoundEngineEffectID id : ids) {
    EXPECT_EQ(SourceFloat(id, AL_REFERENCE_DISTANCE), 3.0f);
    EXPECT_EQ(SourceFloat(id, AL_MAX_DISTANCE), 15.0f);
  }
  // Loaded after both distances were set, so it starts with OpenAL's defaults: reference distance
  // 1 and the largest float, about 3.4e38, as maximum. Callers have to set distances after
  // loading.
  SoundEngineEffectID later = Load();
  EXPECT_EQ(SourceFloat(later, AL_REFERENCE_DISTANCE), 1.0f) << "OpenAL's default";
  EXPECT_GT(SourceFloat(later, AL_MAX_DISTANCE), 1e30f);
  EXPECT_EQ(SoundEngine_SetMaxDistance(-1.0f), AL_INVALID_VALUE);
}

TEST_F(SoundEngineApi, StartRestartsAPlayingEffectFromTheBeginning) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  SoundEngineEffectID id = Load();
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  // At 44100 Hz, 0.2 s is 8820 samples, and the tone of 22050 samples is still playing. The bound
  // of 2000 below leaves room for a mixer that starts late.
  Sleep(0.2);
  ALint before = SourceInt(id, AL_SAMPLE_OFFSET);
  ASSERT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING);
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  // Read right after the restart, so the offset is near zero again. Had the second start merely
  // let the source play on, it would be at least as large as `before`.
  ALint after = SourceInt(id, AL_SAMPLE_OFFSET);
  EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_GT(before, 2000) << "the null device plays in real time";
  EXPECT_LT(after, before);
}

TEST_F(SoundEngineApi, TeardownDestroysEverythingAndALaterLoadBuildsANewEngine) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  SoundEngineEffectID id = Load();
  Load();
  EXPECT_EQ(SoundEngine_Teardown(), 0);
  EXPECT_EQ(sOpenALObject, nullptr);
  EXPECT_EQ(sBackgroundTrackMgr, nullptr);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  // The old id now reports a missing engine and not an unknown effect, because the check for the
  // engine comes before the lookup.
  EXPECT_EQ(SoundEngine_StartEffect(id), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_SetMaxDistance(15), kSoundEngineNotInitialized);
  EXPECT_EQ(SoundEngine_Teardown(), 0);
  SoundEngineEffectID again = 0;
  EXPECT_EQ(SoundEngine_LoadEffect(tone.c_str(), &again), 0);
  EXPECT_EQ(SoundEngine_StartEffect(again), 0);
}

// A sound whose file is empty when its effect is made takes its samples when the
// file has arrived and the effects are reloaded; the effect keeps its id and its
// source's settings, and an effect whose file went bad keeps what it had.
TEST_F(SoundEngineApi, ReloadTakesTheFilesAsTheyAreNow) {
  ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  // A valid CAF file with a format but no samples. It loads successfully, with 0 bytes, so a
  // missing sound does not make the load itself fail.
  const std::string late = WriteTemp("late.caf", MakeCaf(Pcm(16, 1), {}));
  SoundEngineEffectID empty = 0;
  ASSERT_EQ(SoundEngine_LoadEffect(late.c_str(), &empty), 0);
  SoundEngineEffectID full = Load();
  // The pointers are kept across the reloads. Comparing them afterwards shows that a reload
  // refills the existing effect and does not replace it, which is what lets ids held by callers
  // stay valid.
  SoundEngineEffect* lateEffect = sOpenALObject->effects->Get(empty);
  SoundEngineEffect* fullEffect = sOpenALObject->effects->Get(full);
  EXPECT_EQ(lateEffect->loopBytes, 0u);
  ASSERT_EQ(SoundEngine_SetEffectLevel(empty, 0.5f), 0);
  ASSERT_EQ(SoundEngine_SetEffectPitch(empty, 0.4f), 0);
  // Makes the reload meet a playing source. OpenAL refuses to change the buffer of a source that
  // is playing, so the reload has to stop it first.
  ASSERT_EQ(SoundEngine_StartEffect(full), 0);

  WriteTemp("late.caf", ToneFile(440, 0.25, 0.5));
  ASSERT_EQ(SoundEngine_ReloadEffects(), 0);
  EXPECT_EQ(sOpenALObject->effects->Get(empty), lateEffect);
  // The new file holds 0.25 s, which is 11025 samples or 22050 bytes. The untouched tone file must
  // come back with its full 22050 samples.
  EXPECT_EQ(lateEffect->loopBytes, 2u * 11025u);
  EXPECT_EQ(SourceInt(empty, AL_BUFFER), ALint(lateEffect->loopBuffer));
  EXPECT_EQ(fullEffect->loopBytes, 2u * 22050u);
  EXPECT_EQ(SourceInt(full, AL_BUFFER), ALint(fullEffect->loopBuffer));
  EXPECT_NE(SourceInt(full, AL_SOURCE_STATE), AL_PLAYING) << "a playing effect is stopped to be reloaded";
  float level = 0, pitch = 0;
  ASSERT_EQ(SoundEngine_GetEffectLevel(empty, &level), 0);
  ASSERT_EQ(SoundEngine_GetEffectPitch(empty, &pitch), 0);
  EXPECT_EQ(level, 0.5f);
  EXPECT_EQ(pitch, 0.4f);
  ASSERT_EQ(SoundEngine_StartEffect(empty), 0);
  EXPECT_EQ(SourceInt(empty, AL_SOURCE_STATE), AL_PLAYING);

  // Taken after the good reload. The file is then overwritten with 30 bytes that are no sound
  // file, and the effect must go on using this very buffer and its byte count, although the reload
  // as a whole returns an error.
  const ALint kept = SourceInt(empty, AL_BUFFER);
  WriteTemp("late.caf", Bytes(30, 'x'));
  StdoutCapture capture;
  EXPECT_NE(SoundEngine_ReloadEffects(), 0);
  EXPECT_NE(capture.Finish(), "");
  EXPECT_EQ(SourceInt(empty, AL_BUFFER), kept);
  EXPECT_EQ(lateEffect->loopBytes, 2u * 11025u);
  EXPECT_EQ(SourceInt(full, AL_BUFFER), ALint(fullEffect->loopBuffer)) << "the others are still reloaded";
}

// ---- The effect table ----

TEST(SoundEngineEffectMap, OrdersByIdAndKeepsEqualIdsInInsertionOrder) {
  SoundEngineEffect* fx[5];
  // Made-up, distinct addresses from 0x1000 to 0x1040 in steps of 16. No effect lives there, so
  // the table may only store, compare and return them in this test; following one would crash.
  for (int i = 0; i < 5; ++i) fx[i] = reinterpret_cast<SoundEngineEffect*>(uintptr_t(0x1000 + 16 * i));
  SoundEngineEffectMap map;
  EXPECT_EQ(map.GetEffectByIndex(0), nullptr);
  EXPECT_EQ(map.Get(5), nullptr);
  // The ids arrive as 5, 2, 5, 9, 5. Sorted, with equal ids in order of arrival, that is 2, 5, 5,
  // 5, 9, or fx 1, 0, 2, 4, 3. The numbers are chosen so that insertion order and pointer order
  // would both give a different list.
  map.Add(5, &fx[0]);
  map.Add(2, &fx[1]);
  map.Add(5, &fx[2]);
  map.Add(9, &fx[3]);
  map.Add(5, &fx[4]);
  std::vector<SoundEngineEffect*> order;
  for (unsigned long i = 0; i < map.Size(); ++i) order.push_back(map.GetEffectByIndex(i));
  EXPECT_EQ(order, (std::vector<SoundEngineEffect*>{fx[1], fx[0], fx[2], fx[4], fx[3]}));
  EXPECT_EQ(map.GetEffectByIndex(5), nullptr);
  // The largest index, which would turn into -1 if the table converted it to a signed number and
  // so slip past a plain upper bound check.
  EXPECT_EQ(map.GetEffectByIndex(~0ul), nullptr);
  EXPECT_EQ(map.Get(5), fx[0]) << "the first of equal ids";
  // Takes out only the first entry with this id, fx[0], and leaves fx 1, 2, 4, 3. Two more
  // removals are needed below before id 5 is gone and only ids 2 and 9 remain.
  map.Remove(5);
  EXPECT_EQ(map.Get(5), fx[2]);
  EXPECT_EQ(map.Size(), 4u);
  map.Remove(7);
  EXPECT_EQ(map.Size(), 4u) << "removing an absent id does nothing";
  map.Remove(5);
  map.Remove(5);
  EXPECT_EQ(map.Get(5), nullptr);
  EXPECT_EQ(map.GetEffectByIndex(0), fx[1]);
  EXPECT_EQ(map.GetEffectByIndex(1), fx[3]);
}

// ---- Looping effects and their worker, on the null driver ----

class LoopingEffect : public SoundEngineApi {
 protected:
  // The tests build their effects directly, outside the engine's table, but those still need a
  // current OpenAL context, which the initialisation provides. A test owns its effects and must
  // destroy them before TearDown closes the device; locals of the test body do so by themselves.
  void SetUp() override {
    SoundEngineApi::SetUp();
    attack = WriteTemp("attack.caf", ToneFile(500, 0.15, 0.2));
    loop = WriteTemp("loop.caf", ToneFile(500, 0.1, 0.6));
    ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  }
  // The frame-step switch is global to the process, so it is always put back to threads. Otherwise
  // the tests that follow would wait for steps that nobody runs.
  void TearDown() override {
    SoundEngineApi::TearDown();
    Platform::SetWorkersRunOnFrames(false);
  }
  std::string attack, loop;
};

// How a looping effect's playback is driven: by a worker thread (the desktop), or
// as a frame step that the frame loop runs (the browser, tried here on the desktop).
enum class Driver { Thread, Frames };

// Becomes the suffix of each test name. GoogleTest accepts only letters, digits and underscores
// there, so the readable wording lives in PrintTo instead.
std::string DriverName(const testing::TestParamInfo<Driver>& info) {
  return info.param == Driver::Thread ? "Thread" : "Frames";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Driver.
void PrintTo(Driver driver, std::ostream* out) {
  *out << (driver == Driver::Thread ? "a thread" : "frame steps");
}

class LoopingPlayback : public LoopingEffect, public testing::WithParamInterface<Driver> {
 protected:
  // The switch is set before the engine is initialised and so well before any effect starts, since
  // it decides whether a start creates a thread or registers a frame step.
  void SetUp() override {
    Platform::SetWorkersRunOnFrames(GetParam() == Driver::Frames);
    LoopingEffect::SetUp();
  }
  // Waits for `done` as WaitFor does, running the frame steps at every look.
  template <typename Condition>
  bool Settle(Condition done) {
    // The steps run before the condition is looked at. In the Frames variant nothing else performs
    // the switch to the loop, so a plain WaitFor would run into its time limit.
    return WaitFor([&] {
      Platform::RunFrameSteps();
      return done();
    });
  }
};

INSTANTIATE_TEST_SUITE_P(Drivers, LoopingPlayback, testing::Values(Driver::Thread, Driver::Frames), DriverName);

TEST_P(LoopingPlayback, WithoutAttackLoopsAtOnce) {
  // The arguments are the loop, attack and decay files, where null means that segment is absent,
  // and then 1 for a looping effect or 0 for a one-shot.
  SoundEngineEffect effect(loop.c_str(), nullptr, nullptr, 1);
  ASSERT_EQ(effect.AttachFilesToSource(), 0);
  // OpenAL refuses to queue buffers on a source that holds a static one, so a looping effect must
  // leave AL_BUFFER at 0 until its start fills the queue.
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFER), 0) << "a looping effect gets no static buffer";
  StdoutCapture capture;
  ASSERT_EQ(effect.Start(), 0);
  EXPECT_TRUE(Settle([&] { return SourceInt(effect.source, AL_LOOPING) == AL_TRUE; }));
  // The loop lasts 0.1 s, so a source that was not really looping would have stopped well before
  // the checks below.
  Sleep(0.3);
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_EQ(SourceInt(effect.source, AL_SOURCE_STATE), AL_PLAYING) << "still playing after three loop lengths";
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 1);
}

TEST_P(LoopingPlayback, AttackIsUnqueuedOnceItIsDone) {
  SoundEngineEffect effect(loop.c_str(), attack.c_str(), nullptr, 1);
  ASSERT_EQ(effect.AttachFilesToSource(), 0);
  ASSERT_EQ(effect.Start(), 0);
  // The attack and the loop are queued together, so one follows the other without a gap. The
  // attack lasts 0.15 s, which leaves time for this check before it is taken out.
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 2);
  EXPECT_TRUE(Settle([&] { return SourceInt(effect.source, AL_LOOPING) == AL_TRUE; }));
  EXPECT_EQ(SourceInt(effect.source, AL_SOURCE_STATE), AL_PLAYING);
  // AL_LOOPING repeats the whole queue and not just its last buffer. If the attack were still
  // queued, it would be heard again in every round.
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 1) << "the attack, queued first, is gone";
}

// The second start ends the worker still waiting for the first attack before it
// touches the queue; each start then plays the attack again.
TEST_P(LoopingPlayback, StartingAgainWhileTheWorkerWaitsIsSafe) {
  SoundEngineEffect effect(loop.c_str(), attack.c_str(), nullptr, 1);
  ASSERT_EQ(effect.AttachFilesToSource(), 0);
  StdoutCapture capture;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(effect.Start(), 0) << "start " << i;
    Platform::RunFrameSteps();
  }
  // Two buffers and not forty: every start clears the queue before it adds the attack and the loop
  // again.
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 2);
  ASSERT_TRUE(Settle([&] { return SourceInt(effect.source, AL_LOOPING) == AL_TRUE; }));
  ASSERT_EQ(effect.Start(), 0) << "a start after the loop switch";
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 2) << "the attack is queued again";
  // If the start had left AL_LOOPING on from before, this wait would end at once, with the attack
  // still queued. The queue count at the end tells the two cases apart.
  EXPECT_TRUE(Settle([&] { return SourceInt(effect.source, AL_LOOPING) == AL_TRUE; }));
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 1);
}

TEST_P(LoopingPlayback, DestroyingTheEffectEndsItsWaitingWorker) {
  for (int i = 0; i < 10; ++i) {
    // Allocated by hand so that the test picks the moment of destruction. It comes right after the
    // start, long before the 0.15 s attack is over, and ten rounds give a timing fault more
    // chances to appear.
    auto* effect = new SoundEngineEffect(loop.c_str(), attack.c_str(), nullptr, 1);
    ASSERT_EQ(effect->AttachFilesToSource(), 0);
    ASSERT_EQ(effect->Start(), 0);
    delete effect;  // the worker still polls for the attack here
    Platform::RunFrameSteps();  // and a frame step would run on a deleted effect
  }
}

// Without a thread the source plays at the start, and the switch to the loop waits
// for a frame that finds the attack done.
TEST_F(LoopingEffect, OnFramesTheLoopSwitchWaitsForAFrame) {
  Platform::SetWorkersRunOnFrames(true);
  SoundEngineEffect effect(loop.c_str(), attack.c_str(), nullptr, 1);
  ASSERT_EQ(effect.AttachFilesToSource(), 0);
  ASSERT_EQ(effect.Start(), 0);
  EXPECT_EQ(SourceInt(effect.source, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(effect.playbackThread, nullptr) << "no worker";
  // OpenAL mixes on its own, so the attack finishes without any frame. This uses WaitFor and no
  // frame step on purpose: the source must then still be non-looping with both buffers queued,
  // until the single step below makes the switch.
  EXPECT_TRUE(WaitFor([&] { return SourceInt(effect.source, AL_BUFFERS_PROCESSED) >= 1; }));
  EXPECT_EQ(SourceInt(effect.source, AL_LOOPING), AL_FALSE);
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 2);
  Platform::RunFrameSteps();
  EXPECT_EQ(SourceInt(effect.source, AL_LOOPING), AL_TRUE);
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFERS_QUEUED), 1);
}

TEST_F(LoopingEffect, DecaySegmentIsLoadedButNeverPlayed) {
  // The attack file serves as the decay too, so equal byte counts prove that the third segment was
  // really read. The final 0 makes the effect a one-shot, whose source simply holds the loop
  // buffer.
  SoundEngineEffect effect(loop.c_str(), attack.c_str(), attack.c_str(), 0);
  ASSERT_EQ(effect.AttachFilesToSource(), 0);
  EXPECT_NE(effect.decayBuffer, 0u);
  EXPECT_NE(effect.decaySamples, nullptr);
  EXPECT_EQ(effect.decayBytes, effect.attackBytes);
  EXPECT_EQ(SourceInt(effect.source, AL_BUFFER), ALint(effect.loopBuffer)) << "one-shot: the loop only";
}

TEST_F(LoopingEffect, SegmentFailuresNameTheSegment) {
  // An empty path is a segment that was asked for but names no file, so it fails with status 3. A
  // null attack or decay means the segment is not wanted and is skipped. Each case breaks exactly
  // one segment, so the last printed line has to name it.
  struct Case {
    const char* name;
    const char* loop;
    const char* attack;
    const char* decay;
    std::string last;
  } cases[] = {
      {"attack", loop.c_str(), "", nullptr, "Error loading attack file info: 3\n"},
      {"loop", "", nullptr, nullptr, "Error loading looping file info: 3\n"},
      {"decay", loop.c_str(), nullptr, "", "Error loading decay file info: 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundEngineEffect effect(c.loop, c.attack, c.decay, 0);
    StdoutCapture capture;
    EXPECT_EQ(effect.AttachFilesToSource(), kSoundEngineNoFileURL);
    std::string lines = capture.Finish();
    // Must stop the test when the output is too short: the unsigned subtraction below would wrap
    // to a huge offset, and substr would throw.
    ASSERT_GE(lines.size(), c.last.size());
    EXPECT_EQ(lines.substr(lines.size() - c.last.size()), c.last);
  }
}

// ---- The worker thread object ----

TEST(OpenALThread, RunsItsRoutineOnceAndDeletesItself) {
  // The routine is passed as a plain function pointer, so its lambda cannot capture anything and
  // reaches these as statics. Statics outlive the test, so the counter is reset for repeated runs.
  static std::atomic<int> runs{0};
  static std::atomic<pthread_t> ranOn{0};
  runs = 0;
  auto routine = [](void*) -> void* {
    ++runs;
    ranOn = pthread_self();
    return nullptr;
  };
  // The last argument makes the object delete itself when its routine ends. The pointer must not
  // be used after a successful Start, so the base priority is checked before it.
  auto* worker = new OpenALThread(routine, nullptr, 31, false, true);
  EXPECT_EQ(worker->basePriority, OpenALThread::getScheduledPriority(pthread_self(), 0));
  StdoutCapture capture;
  ASSERT_TRUE(worker->Start());
  for (int i = 0; i < 200 && runs == 0; ++i) Sleep(0.005);
  // A little longer than the first run needs, so that a second run or a late message would still
  // be noticed.
  Sleep(0.02);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(pthread_equal(ranOn, pthread_self()));
  std::string lines = capture.Finish();
  // Priority 31 equals nice value 0. Only when the test itself runs at that value does the worker
  // ask for no change; from any other value the request may be refused and print a line.
  if (OpenALThread::getScheduledPriority(pthread_self(), 0) == 31) {
    EXPECT_EQ(lines, "") << "priority 31 from a default-priority thread is allowed";
  }
}

TEST(OpenALThread, RefusesToStartWhileItsThreadIsSet) {
  OpenALThread worker(nullptr, nullptr, 31, false, false);
  // Start takes a non-zero thread handle to mean that the worker is running. The test lends it its
  // own handle, and clears it again at the end so that the object is destroyed without one.
  worker.thread = pthread_self();
  StdoutCapture capture;
  EXPECT_FALSE(worker.Start());
  EXPECT_EQ(capture.Finish(), "OpenALThread::Start: can't start because the thread is already running\n");
  worker.thread = 0;
}

TEST(OpenALThread, PrioritiesOnPosixScheduling) {
  EXPECT_EQ(OpenALThread::getScheduledPriority(0, 1), 0) << "a null thread";
  int base = OpenALThread::getScheduledPriority(pthread_self(), 0);
  EXPECT_EQ(OpenALThread::getScheduledPriority(pthread_self(), 1), base);
  // The priority is 31 minus the nice value, so the nice range of 19 down to -20 maps to 12 up to
  // 51.
  EXPECT_GE(base, 31 - 19);
  EXPECT_LE(base, 31 + 20);
  OpenALThread idle(nullptr, nullptr, 31, false, false);
  StdoutCapture capture;
  idle.SetPriority(40, true);
  EXPECT_EQ(capture.Finish(), "") << "without a thread it only records";
  EXPECT_EQ(idle.priority, 40u);
  EXPECT_TRUE(idle.fixedPriority);
}

// A precedence the user may not take is reported without a newline; one it may
// take is applied to the worker's nice value.
TEST(OpenALThread, AppliesOrReportsThePrecedence) {
  // The results travel through statics because the routine cannot capture. `done` is atomic and
  // stored last, so once the test sees it true, the plain variables written before it are visible
  // too.
  static std::string lines;
  static int niceBefore, niceAfter;
  static std::atomic<bool> done;
  done = false;
  auto routine = [](void* self) -> void* {
    auto* worker = static_cast<OpenALThread*>(self);
    // On Linux each thread has a nice value of its own, addressed by its thread id. The process id
    // would give the main thread's value instead.
    niceBefore = getpriority(PRIO_PROCESS, id_t(gettid()));
    StdoutCapture capture;
    // Ten priority steps up means ten nice steps down: from nice 0, priority 31 + 10 = 41 asks for
    // nice -10. Ordinary users usually may not do that, so the test accepts both outcomes.
    worker->SetPriority(ALuint(worker->basePriority + 10), false);  // ten steps up
    lines = capture.Finish();
    niceAfter = getpriority(PRIO_PROCESS, id_t(gettid()));
    done = true;
    return nullptr;
  };
  auto* worker = new OpenALThread(routine, nullptr, 0, false, true);
  // The object cannot be passed to its own constructor, so it becomes the routine's argument here,
  // before Start hands it over. Afterwards the test waits only on `done`, because the worker
  // deletes itself.
  worker->routineArgument = worker;
  worker->priority = UInt32(worker->basePriority);  // the start itself changes nothing
  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(WaitFor([] { return done.load(); }));
  if (lines.empty()) {
    // The kernel stops at nice -20: a thread that began at -15 would end at -20, not at -25.
    EXPECT_EQ(niceAfter, std::max(-20, niceBefore - 10)) << "allowed, so applied";
  } else {
    EXPECT_EQ(lines, "OpenALThread::SetPriority: failed to set the precedence policy");
    EXPECT_EQ(niceAfter, niceBefore);
  }
}

// Fixed priority is real-time round-robin where the user may have it; either way
// the thread can go back to time-sharing, and the policy read follows.
TEST(ThreadPolicy, FixedPriorityIsRoundRobinOrRefused) {
  int refused = -1, back = -1;
  Platform::ThreadSchedulingInfo whileFixed{};
  // Uses a thread of its own, so the test's main thread never changes policy. The information is
  // read between the two calls, while the fixed policy is in force if it was granted.
  std::thread worker([&] {
    refused = Platform::ThreadSetTimeshare(pthread_self(), false);
    Platform::ThreadGetSchedulingInfo(pthread_self(), &whileFixed);
    back = Platform::ThreadSetTimeshare(pthread_self(), true);
  });
  worker.join();
  if (refused == 0) {
    EXPECT_EQ(whileFixed.policy, Platform::kPolicyRoundRobin);
  } else {
    EXPECT_EQ(refused, EPERM);
    EXPECT_EQ(whileFixed.policy, Platform::kPolicyTimeshare);
  }
  EXPECT_EQ(back, 0);
}

// The nice value belongs to the calling thread: other threads are refused.
TEST(ThreadPolicy, PrecedenceOnlyForTheCallingThread) {
  pthread_t main = pthread_self();
  int foreign = -1;
  Platform::ThreadSchedulingInfo info{};
  int foreignInfo = -1;
  // Asks about the main thread from another one. Both setting and reading must be refused, as the
  // nice value is only reachable for the caller itself.
  std::thread other([&] {
    foreign = Platform::ThreadSetPrecedence(main, 0);
    foreignInfo = Platform::ThreadGetSchedulingInfo(main, &info);
  });
  other.join();
  EXPECT_EQ(foreign, ENOTSUP);
  EXPECT_EQ(foreignInfo, ENOTSUP);
  // Turns the priority back into a precedence, which has the opposite sign of the nice value. At
  // nice 5 the priority is 26, 31 - 26 is 5, and the precedence asked for is -5.
  EXPECT_EQ(Platform::ThreadSetPrecedence(main, -(31 - OpenALThread::getScheduledPriority(main, 0))), 0)
      << "asking for the nice value it has is allowed";
}

// ---- No sound device at all (a child process with no usable driver) ----

TEST(SoundEngineNoDevice, EveryCallFailsCleanly) {
  // OpenAL Soft chooses its drivers once per process, and other tests here may have done that
  // already. Only a fresh process can be made to find no driver.
  soundtest::ExpectChildPassed(soundtest::RunInChild("SoundEngineNoDeviceChild.*", {{"ALSOFT_DRIVERS", "none-here"}}));
}

TEST(SoundEngineNoDeviceChild, Run) {
  // The test is also listed in a normal run, where a device may exist, so it does nothing unless
  // it was started as a child.
  if (!soundtest::InChild()) GTEST_SKIP() << "runs in its own process";
  std::string tone = WriteTemp("tone.caf", ToneFile(440, 0.1, 0.5));
  StdoutCapture capture;
  EXPECT_EQ(SoundEngine_Initialize(44100.0f), kSoundEngineNoDevice);
  EXPECT_EQ(capture.Finish(), "") << "a missing device prints nothing";
  ASSERT_NE(sOpenALObject, nullptr) << "a failed initialisation leaves the engine in place";
  EXPECT_EQ(sOpenALObject->device, nullptr);
  SoundEngineEffectID slot = 42;
  EXPECT_NE(SoundEngine_LoadEffect(tone.c_str(), &slot), 0);
  EXPECT_EQ(slot, 42u);
  // The engine object exists even without a device, so the answer is an unknown effect and not a
  // missing initialisation. The two setters below succeed because there are no effects for them to
  // change.
  EXPECT_EQ(SoundEngine_StartEffect(slot), kSoundEngineUnknownEffect);
  EXPECT_EQ(SoundEngine_SetReferenceDistance(3), 0);
  EXPECT_EQ(SoundEngine_SetMasterVolume(0), 0);
  EXPECT_EQ(SoundEngine_Teardown(), 0);
  EXPECT_EQ(SoundEngine_LoadEffect(tone.c_str(), &slot), kSoundEngineNoDevice) << "a load that initialises";
  EXPECT_EQ(slot, 42u);
  EXPECT_EQ(SoundEngine_Teardown(), 0);
}

// ---- Listening through the wave-file driver (child processes) ----

// The environment for a child that records everything played into the WAV file `name`.
std::vector<std::pair<std::string, std::string>> WaveDriver(const std::string& name = "out.wav") {
  // The child learns the path of the recording from the environment, where Stop reads it. Passing
  // different names lets one test keep several recordings side by side.
  std::string wav = (TempDir() / name).string();
  std::string conf = WriteTemp("alsoft.conf", {});
  WriteWaveDriverConfig(conf, wav);
  return {{"ALSOFT_CONF", conf}, {"ALSOFT_DRIVERS", "wave"}, {"VESPERA_WAVE_FILE", wav}};
}

// In the child: the engine started on the wave driver.
class Listening : public testing::Test {
 protected:
  // A skip or a failed ASSERT in SetUp keeps GoogleTest from running the test body, so no
  // listening test plays on the ordinary device.
  void SetUp() override {
    if (!soundtest::InChild()) GTEST_SKIP() << "runs in its own process";
    ASSERT_EQ(SoundEngine_Initialize(44100.0f), 0);
  }
  // Closes the device, which finishes the file, and reads it.
  Recording Stop() {
    SoundEngine_Teardown();
    Recording rec = ReadWave(getenv("VESPERA_WAVE_FILE"));
    EXPECT_EQ(rec.rate, 44100);
    return rec;
  }
  // The counter gives each sound its own file name, so a later load does not overwrite the file of
  // an earlier one.
  SoundEngineEffectID Load(const Bytes& file) {
    SoundEngineEffectID id = 0;
    EXPECT_EQ(SoundEngine_LoadEffect(WriteTemp("sound" + std::to_string(files++) + ".caf", file).c_str(), &id), 0);
    return id;
  }
  int files = 0;
};

// Each listening test is a pair with one name: the plain TEST starts a child with the wave driver,
// and the fixture test of that name does the playing and measuring there. Both names must stay the
// same, since the string selects what the child runs.
void ListenInChild(const std::string& test) {
  soundtest::ExpectChildPassed(soundtest::RunInChild("Listening." + test, WaveDriver()));
}

TEST(SoundEngineListening, StartedEffectProducesSamples) { ListenInChild("StartedEffectProducesSamples"); }
TEST_F(Listening, StartedEffectProducesSamples) {
  SoundEngineEffectID id = Load(ToneFile(440, 0.3, 0.5));
  Sleep(0.1);
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  // Longer than the 0.3 s tone, so the recording contains its end and the burst can be measured
  // whole.
  Sleep(0.6);
  Recording rec = Stop();
  auto bursts = rec.Bursts(0.01f);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_NEAR(bursts[0].second - bursts[0].first, 0.3, 0.02);
  EXPECT_GT(rec.Peak(bursts[0].first, bursts[0].second), 0.2f * kMasterHeadroom);  // the master keeps its headroom
}

TEST(SoundEngineListening, MasterVolumeZeroSilences) { ListenInChild("MasterVolumeZeroSilences"); }
TEST_F(Listening, MasterVolumeZeroSilences) {
  SoundEngineEffectID id = Load(ToneFile(440, 0.2, 0.5));
  ASSERT_EQ(SoundEngine_SetMasterVolume(0.0f), 0);
  // Set while muted to show that a full level cannot break through: 1 × 0 is still 0.
  ASSERT_EQ(SoundEngine_SetEffectLevel(id, 1.0f), 0);
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  Sleep(0.4);
  ASSERT_EQ(SoundEngine_SetMasterVolume(1.0f), 0);  // then the same effect is heard
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  Sleep(0.4);
  Recording rec = Stop();
  auto bursts = rec.Bursts(0.001f);
  ASSERT_EQ(bursts.size(), 1u) << "only the start after switching sound back on";
  EXPECT_NEAR(bursts[0].second - bursts[0].first, 0.2, 0.02);
  // The muted start came about 0.4 s before the audible one. Stopping 0.3 s ahead of the burst
  // keeps clear of its edge and still covers the beginning of the muted tone, which must be
  // exactly zero.
  EXPECT_EQ(rec.Peak(0, bursts[0].first - 0.3), 0.0f);
}

TEST(SoundEngineListening, PitchHalfDoublesTheLength) { ListenInChild("PitchHalfDoublesTheLength"); }
TEST_F(Listening, PitchHalfDoublesTheLength) {
  SoundEngineEffectID id = Load(ToneFile(440, 0.25, 0.5));
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  // Leaves a silence of about 0.25 s after the first tone, so that the two starts are counted as
  // separate bursts. At half pitch the second lasts 0.5 s and fits into the 0.8 s below.
  Sleep(0.5);
  ASSERT_EQ(SoundEngine_SetEffectPitch(id, 0.5f), 0);
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  Sleep(0.8);
  Recording rec = Stop();
  auto bursts = rec.Bursts(0.01f);
  ASSERT_EQ(bursts.size(), 2u);
  double normal = bursts[0].second - bursts[0].first, slow = bursts[1].second - bursts[1].first;
  EXPECT_NEAR(normal, 0.25, 0.02);
  EXPECT_NEAR(slow / normal, 2.0, 0.1);
}

TEST(SoundEngineListening, TwoLoadsOfOneFileSoundTogether) { ListenInChild("TwoLoadsOfOneFileSoundTogether"); }
TEST_F(Listening, TwoLoadsOfOneFileSoundTogether) {
  // Two copies of a pure tone could cancel each other when slightly shifted. Noise does not, so
  // the sum is louder whatever the offset between the two starts.
  Bytes noise = NoiseFile(0.3, 0.2);
  SoundEngineEffectID a = Load(noise), b = Load(noise);
  ASSERT_NE(a, b);
  ASSERT_EQ(SoundEngine_StartEffect(a), 0);
  Sleep(0.5);
  ASSERT_EQ(SoundEngine_StartEffect(a), 0);
  ASSERT_EQ(SoundEngine_StartEffect(b), 0);
  Sleep(0.5);
  Recording rec = Stop();
  auto bursts = rec.Bursts(0.01f);
  ASSERT_EQ(bursts.size(), 2u);
  double alone = bursts[0].second - bursts[0].first, together = bursts[1].second - bursts[1].first;
  EXPECT_NEAR(together, alone, 0.03) << "the second start overlaps the first";
  // Two copies add up: in power when apart by a mixer period, in amplitude when aligned.
  float ratio = rec.Rms(bursts[1].first, bursts[1].second) / rec.Rms(bursts[0].first, bursts[0].second);
  // Copies that are apart raise the level by the square root of 2, about 1.41, and aligned ones by
  // 2. The bounds enclose both, while a single copy, at 1, falls outside.
  EXPECT_GT(ratio, 1.3f);
  EXPECT_LT(ratio, 2.1f);
}

TEST(SoundEngineListening, AnEmptyEffectIsSilentUntilItsFileIsReloaded) {
  ListenInChild("AnEmptyEffectIsSilentUntilItsFileIsReloaded");
}
TEST_F(Listening, AnEmptyEffectIsSilentUntilItsFileIsReloaded) {
  const std::string path = WriteTemp("arriving.caf", MakeCaf(Pcm(16, 1), {}));
  SoundEngineEffectID id = 0;
  ASSERT_EQ(SoundEngine_LoadEffect(path.c_str(), &id), 0);
  // Starting an effect without samples is accepted and plays nothing, so a caller need not know
  // whether the file has arrived.
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  Sleep(0.4);
  WriteTemp("arriving.caf", ToneFile(440, 0.3, 0.5));
  ASSERT_EQ(SoundEngine_ReloadEffects(), 0);
  ASSERT_EQ(SoundEngine_StartEffect(id), 0);
  Sleep(0.6);
  Recording rec = Stop();
  auto bursts = rec.Bursts(0.01f);
  ASSERT_EQ(bursts.size(), 1u);
  // The reload happens only after the 0.4 s sleep, so the burst cannot begin much earlier; 0.05 s
  // is left for timing.
  EXPECT_GT(bursts[0].first, 0.35) << "nothing before the file arrived";
  EXPECT_NEAR(bursts[0].second - bursts[0].first, 0.3, 0.02);
}

// Played by the worker thread and by frame steps: each plays the attack once and
// then the loop, and the two are the same sound, sample for sample, from its start.
TEST(SoundEngineListening, LoopingEffectPlaysTheAttackOnceThenLoops) {
  Recording heard[2];
  for (Driver driver : {Driver::Thread, Driver::Frames}) {
    const bool onFrames = driver == Driver::Frames;
    const std::string wav = onFrames ? "frames.wav" : "thread.wav";
    auto env = WaveDriver(wav);
    env.push_back({"VESPERA_LOOP_ON_FRAMES", onFrames ? "1" : "0"});
    soundtest::ExpectChildPassed(soundtest::RunInChild("Listening.LoopingEffectPlaysTheAttackOnceThenLoops", env));
    // Slot 0 holds the thread's recording and slot 1 that of the frame steps, as the flag converts
    // to 0 or 1. The separate file names keep the second child from overwriting the first
    // recording.
    heard[onFrames] = ReadWave((TempDir() / wav).string());
  }
  // From the first sound on, 0.8 s: the attack and six loops.
  size_t start[2], length = size_t(0.8 * 44100);
  for (int i = 0; i < 2; ++i) {
    const std::vector<float>& samples = heard[i].samples;
    // The silence before the effect differs between children, so both recordings are aligned at
    // their first non-zero sample. A silent recording gives its own length here and fails the size
    // check below, which also keeps the comparison inside both arrays.
    start[i] = size_t(std::find_if(samples.begin(), samples.end(), [](float x) { return x != 0; }) - samples.begin());
    ASSERT_GE(samples.size(), start[i] + length) << (i ? "frames" : "thread");
  }
  // OpenAL Soft's mixer rounds the last bit its own way from run to run (two runs
  // on threads differ as much): the same sound is the same to within one step of
  // the 16-bit output.
  size_t differ = 0;
  // The limit of 1.5 steps lies between one and two steps of the 16-bit scale: a difference of one
  // passes, and a difference of two is counted.
  for (size_t k = 0; k < length; ++k)
    differ += std::fabs(heard[0].samples[start[0] + k] - heard[1].samples[start[1] + k]) > 1.5f / 32768;
  EXPECT_EQ(differ, 0u) << "samples that differ between the thread and the frame steps";
}
TEST_F(Listening, LoopingEffectPlaysTheAttackOnceThenLoops) {
  const char* onFrames = getenv("VESPERA_LOOP_ON_FRAMES");
  Platform::SetWorkersRunOnFrames(onFrames != nullptr && std::strcmp(onFrames, "1") == 0);
  std::string attack = WriteTemp("attack.caf", ToneFile(500, 0.2, 0.2));
  std::string loop = WriteTemp("loop.caf", ToneFile(500, 0.1, 0.6));
  // Built directly and not through the engine, so the test has to delete it itself, and before
  // Stop closes the device that its source lives on.
  auto* effect = new SoundEngineEffect(loop.c_str(), attack.c_str(), nullptr, 1);
  ASSERT_EQ(effect->AttachFilesToSource(), 0);
  ASSERT_EQ(effect->Start(), 0);
  // The frame loop of a page: a frame every 1/60 s (nothing to run for a thread).
  for (int frame = 0; frame < 60; ++frame) {
    Platform::RunFrameSteps();
    Sleep(1.0 / 60);
  }
  delete effect;
  Recording rec = Stop();
  auto bursts = rec.Bursts(0.01f);
  ASSERT_EQ(bursts.size(), 1u) << "no gap between the attack and the loop, nor between loops";
  double start = bursts[0].first, end = bursts[0].second;
  float loud = rec.Peak(start, end);
  // 10 ms windows: quiet ones (the attack) only in the first 0.2 s, loud ones after.
  double lastQuiet = start, firstLoud = end;
  for (double t = start; t + 0.01 <= end; t += 0.01) {
    float peak = rec.Peak(t, t + 0.01);
    // The attack has amplitude 0.2 and the loop 0.6, so the attack peaks at about a third of the
    // loudest part and falls below the half used here. `lastQuiet` ends as the end of the last
    // quiet window and `firstLoud` as the start of the earliest loud one.
    if (peak < 0.5f * loud) lastQuiet = t + 0.01;
    else firstLoud = std::min(firstLoud, t);
  }
  EXPECT_NEAR(firstLoud - start, 0.2, 0.02) << "the attack plays once, whole";
  // An attack repeated with the loop would put a quiet window late in the recording and push
  // `lastQuiet` far past this point. The 0.02 s allows for windows that straddle the change.
  EXPECT_LE(lastQuiet, firstLoud + 0.02) << "and never again";
  // The effect lives for at least 60 frames of 1/60 s, about 1 s, of which the attack takes 0.2 s.
  // More than 0.6 s of loud sound means over six rounds of the loop, which a loop played once
  // could not give.
  EXPECT_GT(end - firstLoud, 0.6) << "the 0.1 s loop repeats until the effect goes";
}

}  // namespace
