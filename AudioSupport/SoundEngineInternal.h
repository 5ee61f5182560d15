// The sound engine's classes behind the SoundEngine_ functions. Only the engine's
// own files and its tests include this; the show uses SoundEngine.h.
//
// sOpenALObject owns the device, the context and every effect; an effect owns its
// source, its sample blocks and its buffers, and fences its looping worker. Where
// the platform runs workers as frame steps (Platform/FrameSteps.h), a looping
// effect's playback is a frame step instead of a thread: the same steps, one poll of
// the attack a frame instead of polls back to back.
#pragma once

#include "AudioSupport/SoundEngine.h"
#include "Platform/AudioFile.h"
#include "Platform/FrameSteps.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Platform::AudioFileID;
using Platform::AudioStreamBasicDescription;
using Platform::OSStatus;
using Platform::UInt32;
using Platform::UInt64;

extern float gMasterVolumeGain;
extern float gMusicLevel;  // the music's own level, under the master volume

// ---- Loading (SoundEngineLoad.cpp) ----

// Opens `path` for reading; 3 when the path names no file at all (null or empty).
OSStatus OpenFile(const char* path, AudioFileID& file);

// Opens the file and reads its format and data byte count. On failure `file` may
// still hold an open handle, which the caller closes.
OSStatus LoadFileDataInfo(const char* path, AudioFileID& file, AudioStreamBasicDescription& format,
                          UInt64& byteCount);

// Attaches sample data to a buffer: in place through alBufferDataStatic where the
// library has it, else by OpenAL's copying upload. The block stays the caller's.
void alBufferDataStaticProc(int buffer, int format, void* data, int size, int frequency);

// Sets the mixer's output rate where the library has the extension; else nothing.
void alcMacOSXMixerOutputRateProc(double rate);

// ---- Output device (SoundEngineOutput.cpp) ----

// The master's headroom: the listener's gain on every device. One burst alone peaks
// at about half of full scale; a busy sky sums many, and the limiters below take
// less off a mix that has room.
constexpr float kMasterHeadroom = 0.5f;
// The rendered mix's ceiling (-1 dBFS): below full scale also once an encoder has
// turned it into whole numbers or its own lossy blocks.
constexpr float kRenderedCeiling = 0.891f;

// The sound card, or with rendered output on, the loopback device (`rendered` says
// which was asked for); null when none opens.
ALCdevice* OpenOutputDevice(bool* rendered);
// The attributes of a context on that device, zero-ended: the loopback's render
// format, and OpenAL Soft's output limiter on wherever the device offers it.
std::vector<ALCint> OutputContextAttributes(ALCdevice* device, bool rendered);
// The loopback's rate, as the next initialisation opens it.
int RenderedSampleRate();

// A look-ahead peak limiter on a stereo mix, the last stage of the rendered output
// (the sound card's mix has only OpenAL Soft's limiter, whose ceiling is full scale).
// No sample leaves it above the ceiling, and a mix that stays below passes exactly,
// later by the look-ahead (1 ms). The gain comes down over the look-ahead before a
// peak and goes back up with the release; both channels take the same gain.
class MasterLimiter {
 public:
  MasterLimiter(int sampleRate, float ceiling);
  // Left and right interleaved, in place; blocks of any size join seamlessly.
  void Process(float* samples, int frames);

 private:
  const float ceiling_;
  const int lookAhead_;  // in frames
  const float release_;  // the part of the way back to 1 the gain goes each frame
  std::vector<float> delayed_;  // the last lookAhead_ frames in, still to leave
  std::vector<float> needed_;   // the gain each of the last lookAhead_ + 1 frames needs
  std::vector<float> lows_;     // the lowest of needed_, for each of the last lookAhead_ frames
  float gain_ = 1.0f;
  int sinceLoud_ = 1 << 30;  // frames since one needed less than 1, counted up to 2 * lookAhead_ + 1
  unsigned long long frame_ = 0;
};

// ---- Worker thread (SoundEngineEffect.cpp) ----

class OpenALThread {
 public:
  typedef void* (*Routine)(void*);

  OpenALThread(Routine routine, void* argument, UInt32 priority, bool fixedPriority, bool autoDelete);
  OpenALThread(const OpenALThread&) = delete;
  OpenALThread& operator=(const OpenALThread&) = delete;

  // Creates the detached thread running Entry. True when it runs; on false no thread
  // exists and the object stays the caller's to delete, auto-delete or not. After a
  // true start of an auto-deleting object the caller must not touch it again.
  bool Start();
  static void* Entry(OpenALThread* object);
  void SetPriority(unsigned long priority, bool fixedPriority);
  // kind 1: the priority the thread runs at now; any other kind: its base priority.
  static int32_t getScheduledPriority(pthread_t thread, int kind);

  pthread_t thread;  // 0 while not running
  int32_t basePriority;
  Routine routine;
  void* routineArgument;
  UInt32 priority;
  bool fixedPriority;
  bool autoDelete;

 private:
  std::mutex startLock;  // held by Start until `thread` is stored
};

// ---- Effects (SoundEngineEffect.cpp, SoundEngineLoad.cpp) ----

class SoundEngineEffect {
 public:
  // Paths are borrowed and read only by AttachFilesToSource. Generates the source.
  SoundEngineEffect(const char* loopPath, const char* attackPath, const char* decayPath,
                    unsigned char isLooping);
  // Ends a looping worker first, then deletes the source, the buffers and the blocks.
  ~SoundEngineEffect();
  SoundEngineEffect(const SoundEngineEffect&) = delete;
  SoundEngineEffect& operator=(const SoundEngineEffect&) = delete;

  OSStatus AttachFilesToSource();
  OSStatus LoadFileData(const char* path, void*& samples, UInt32& sampleBytes, ALuint& bufferName);
  OSStatus ClearSourceBuffers();
  OSStatus Start();
  // A one-shot effect reads its file again into a new buffer, which replaces the old
  // one on the stopped source; looping effects and effects without a file keep theirs.
  OSStatus ReloadFile();
  static void* PlaybackProc(void* effect);

  ALuint source;
  ALuint attackBuffer;
  ALuint loopBuffer;
  ALuint decayBuffer;
  const char* loopPath;
  const char* attackPath;
  const char* decayPath;
  void* loopSamples;
  void* attackSamples;
  void* decaySamples;
  UInt32 loopBytes;
  UInt32 attackBytes;
  UInt32 decayBytes;
  unsigned char isLooping;
  OpenALThread* playbackThread;  // the latest worker; only valid until it has started
  std::string filePath;  // a one-shot effect's file, kept for ReloadFile

 private:
  // The playback's stages: the source to play, the attack playing, the loop to turn on.
  enum class PlaybackStage { Play, Attack, Loop };
  // Cancels every worker and frame step of this effect and waits until none touches the source.
  void EndPlayback();
  void Playback();
  bool AdvancePlayback(PlaybackStage* stage);
  void StartPlaybackOnFrames();
  bool PlaybackCancelled() const { return cancelPlayback.load(std::memory_order_acquire); }
  OSStatus StartLooping();
  ALint SourceState() const;

  std::mutex workerLock;
  std::condition_variable workerEnded;
  int workers = 0;  // started workers that have not yet finished, guarded by workerLock
  std::atomic<bool> cancelPlayback{false};
  Platform::FrameStepId playbackStep = 0;  // the playback running as a frame step, or 0
};

// ---- Music (SoundEngineMusic.cpp) ----

// Tests turn it off to play the 16-bit path that a library without AL_EXT_float32 takes.
extern bool gMusicFloatSamplesAllowed;

// The music track streamed through one source at the listener. The track is kept
// here (at 16 bits: half the memory of floats, and what the ear gets from a CD); the
// source gets a few short blocks ahead of its position, resampled here to the
// device's own rate so that it plays at pitch 1: then OpenAL steps through them
// sample for sample with the mix, and the position is exact.
//
// Positions are in device samples from the track's start; block i of the pool holds
// the stretch [start, start + frames) while it is queued. The queue is the pool's
// ring from `head_`: OpenAL unqueues in order, so the free blocks are the rest.
class MusicStream {
 public:
  static constexpr int kQueued = 4;  // blocks queued ahead
  static constexpr int kPool = kQueued + 1;  // one spare block: a move prepares it before it stops the source

  // The rendered output has no latency to allow for; the sound card has.
  MusicStream(ALCdevice* device, bool rendered);
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Generates the source and the buffers; an AL error, else 0.
  OSStatus Create();
  // Copies the track; it waits, paused, at its start.
  void SetTrack(const float* samples, size_t count, int rate);
  OSStatus SetGain(float gain);
  OSStatus Seek(double seconds);
  OSStatus Play();
  OSStatus Pause();
  // Takes the played blocks off the queue, queues new ones up to kQueued and
  // restarts a source that ran dry; the track's end stops the music.
  OSStatus Refill();
  double HeardSeconds() const;
  double LatencySeconds() const;  // the mix to the ear; 0 when rendered

  int BlockFrames() const { return blockFrames_; }
  int DeviceRate() const { return deviceRate_; }
  // For tests: the samples handed to OpenAL so far, and those queued now.
  long long UploadedFrames() const { return uploaded_; }
  int QueuedBlocks() const { return count_; }
  ALuint Source() const { return source_; }

 private:
  struct Block {
    ALuint buffer = 0;
    int frames = 0;
  };
  ALint State() const;
  long long MixerPosition() const;  // what the mixer has taken, in device samples
  long long LatencyFrames() const;
  void Resample(long long from, int frames, float* out) const;
  // Uploads the stretch [from, from + frames) into `block`; with `fadeFrom` >= 0 the
  // block starts with a crossfade from the stretch at `fadeFrom`.
  OSStatus Upload(Block& block, long long from, int frames, long long fadeFrom);
  OSStatus Enqueue();
  OSStatus ClearQueue();

  ALCdevice* device_;
  const bool rendered_;
  int deviceRate_ = 44100;
  int blockFrames_ = 0;
  bool floatSamples_ = false;
  ALuint source_ = 0;
  std::array<Block, kPool> blocks_{};
  int head_ = 0;   // the oldest queued block
  int count_ = 0;  // blocks queued
  std::vector<int16_t> track_;
  int trackRate_ = 1;
  long long length_ = 0;      // the track in device samples
  long long queueStart_ = 0;  // where the oldest queued block starts
  long long queueEnd_ = 0;    // where the next block starts
  long long anchor_ = 0;      // where the current play was heard to start: nothing earlier is reported
  bool playing_ = false;      // asked to play, and not yet at the end
  long long uploaded_ = 0;
  std::vector<float> scratch_;    // one block
  std::vector<float> fade_;       // the crossfade's outgoing stretch
  std::vector<int16_t> scratch16_;
};

// ---- The engine (SoundEngine.cpp) ----

// Effects by id (source name), ascending; equal ids keep their insertion order.
// The map does not own the effects.
class SoundEngineEffectMap {
 public:
  void Add(unsigned int id, SoundEngineEffect** effect);
  void Remove(unsigned int id);
  SoundEngineEffect* Get(unsigned int id) const;
  SoundEngineEffect* GetEffectByIndex(unsigned long index) const;
  unsigned long Size() const { return entries.size(); }

 private:
  std::multimap<unsigned int, SoundEngineEffect*> entries;
};

class OpenALObject {
 public:
  explicit OpenALObject(float rate);
  ~OpenALObject();
  OpenALObject(const OpenALObject&) = delete;
  OpenALObject& operator=(const OpenALObject&) = delete;

  OSStatus Initialize();
  void Teardown();
  OSStatus LoadEffect(const char* path, SoundEngineEffectID* id);
  OSStatus ReloadEffects();
  OSStatus SetReferenceDistance(float distance);
  OSStatus SetMaxDistance(float distance);
  OSStatus SetEffectsVolume(float volume);

  float mixerOutputRate;
  float effectsVolume;
  ALCcontext* context;
  ALCdevice* device;
  bool renderedOutput = false;  // the device is the loopback: it mixes when asked
  std::unique_ptr<MasterLimiter> renderedLimiter;  // the loopback's mix goes through it
  std::unique_ptr<MusicStream> music;  // null while no track is set
  SoundEngineEffectMap* effects;

 private:
  OSStatus SetOnEveryEffect(ALenum attribute, float value);
};

typedef struct OpaqueAudioQueue* AudioQueueRef;  // no queue service on this platform: never created

struct BG_FileInfo {
  AudioFileID file;
};

// Background music: holds no track in this show; kept for the master volume.
class BackgroundTrackMgr {
 public:
  BackgroundTrackMgr();
  ~BackgroundTrackMgr();
  BackgroundTrackMgr(const BackgroundTrackMgr&) = delete;
  BackgroundTrackMgr& operator=(const BackgroundTrackMgr&) = delete;

  void Teardown();
  // Sets the queue's volume; 0 when there is no queue to set.
  OSStatus SetQueueVolume(float volume);

  AudioQueueRef queue;
  float volume;
  void* trackData;
  std::vector<BG_FileInfo*> tracks;
  std::vector<void*> queueBuffers;
};

extern OpenALObject* sOpenALObject;
extern BackgroundTrackMgr* sBackgroundTrackMgr;
