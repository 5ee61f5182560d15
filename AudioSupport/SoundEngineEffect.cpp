// One playable effect (a source with attack, loop and decay segments) and the
// short-lived worker thread that turns a looping effect's attack into its loop (or,
// on a platform without threads, the frame step that does it).
#include "AudioSupport/SoundEngineInternal.h"
#include "Platform/ThreadPolicy.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// ---- SoundEngineEffect ----

SoundEngineEffect::SoundEngineEffect(const char* loop, const char* attack, const char* decay,
                                     unsigned char looping)
    : source(0), attackBuffer(0), loopBuffer(0), decayBuffer(0), loopPath(loop), attackPath(attack),
      decayPath(decay), loopSamples(nullptr), attackSamples(nullptr), decaySamples(nullptr), loopBytes(0),
      attackBytes(0), decayBytes(0), isLooping(looping), playbackThread(nullptr) {
  alGenSources(1, &source);  // an error here is left for the first buffer's check
}

SoundEngineEffect::~SoundEngineEffect() {
  EndPlayback();
  alDeleteSources(1, &source);
  // The buffers refer to the blocks, so they go first.
  for (ALuint* buffer : {&attackBuffer, &loopBuffer, &decayBuffer})
    if (*buffer) alDeleteBuffers(1, buffer);
  alGetError();  // a buffer that never got data may refuse; nothing to report
  free(loopSamples);
  free(attackSamples);
  free(decaySamples);
}

OSStatus SoundEngineEffect::AttachFilesToSource() {
  OSStatus status;
  if (attackPath && (status = LoadFileData(attackPath, attackSamples, attackBytes, attackBuffer))) {
    printf("%s: %d\n", "Error loading attack file info", status);
    return status;
  }
  // A null loop path fails here like a path that names no file.
  if ((status = LoadFileData(loopPath, loopSamples, loopBytes, loopBuffer))) {
    printf("%s: %d\n", "Error loading looping file info", status);
    return status;
  }
  if (!isLooping) {
    alSourcei(source, AL_BUFFER, ALint(loopBuffer));
    if ((status = alGetError())) {
      printf("%s: %x\n", "Error attaching file data to effect", status);
      return status;
    }
  }
  if (decayPath && (status = LoadFileData(decayPath, decaySamples, decayBytes, decayBuffer))) {
    printf("%s: %d\n", "Error loading decay file info", status);
    return status;
  }
  return 0;
}

OSStatus SoundEngineEffect::ReloadFile() {
  if (isLooping || filePath.empty()) return 0;
  void* samples = nullptr;
  UInt32 bytes = 0;
  ALuint buffer = 0;
  if (OSStatus status = LoadFileData(filePath.c_str(), samples, bytes, buffer)) return status;
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, ALint(buffer));
  if (ALenum error = alGetError()) {
    printf("%s: %x\n", "Error attaching file data to effect", error);
    alDeleteBuffers(1, &buffer);
    free(samples);
    return error;
  }
  // The old buffer is free once the source lets go of it; its block after it.
  alDeleteBuffers(1, &loopBuffer);
  alGetError();
  free(loopSamples);
  loopBuffer = buffer;
  loopSamples = samples;
  loopBytes = bytes;
  return 0;
}

ALint SoundEngineEffect::SourceState() const {
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

OSStatus SoundEngineEffect::ClearSourceBuffers() {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  if (ALenum error = alGetError()) {
    printf("%s: %x\n", "Error getting OpenAL queued buffer size", error);
    return error;
  }
  // A source that never played since its buffers were queued (its worker was ended
  // first) counts none of them processed and refuses to unqueue; detaching the
  // whole queue is allowed in that state and leaves the same empty queue.
  if (queued > 0 && SourceState() == AL_INITIAL) {
    alSourcei(source, AL_BUFFER, 0);
  } else {
    std::vector<ALuint> buffers(size_t(queued > 0 ? queued : 0));
    alSourceUnqueueBuffers(source, ALsizei(buffers.size()), buffers.data());
  }
  ALenum error = alGetError();
  if (error) printf("%s: %x\n", "Error unqueueing buffers from source", error);
  return error;
}

OSStatus SoundEngineEffect::Start() {
  // Ends a looping effect's previous worker first, so that no two threads work the queue.
  if (isLooping) EndPlayback();
  alSourceStop(source);
  if (ALenum error = alGetError()) {
    printf("%s: %x\n", "Error stopping source", error);
    return error;
  }
  if (!isLooping) {
    alSourcePlay(source);
    return alGetError();
  }
  return StartLooping();
}

// Queues the attack and the loop on the stopped source and starts the worker that
// plays them and switches to looping once the attack is done.
OSStatus SoundEngineEffect::StartLooping() {
  const bool onFrames = Platform::WorkersRunOnFrames();
  playbackThread = onFrames ? nullptr : new OpenALThread(PlaybackProc, this, 31, false, true);
  auto abandon = [this](OSStatus status) {
    delete playbackThread;
    playbackThread = nullptr;
    return status;
  };
  // Looping off first: a looping source refuses to unqueue, and the previous start
  // left it looping; with an attack, the attack must not repeat either.
  alSourcei(source, AL_LOOPING, AL_FALSE);
  alGetError();
  if (OSStatus status = ClearSourceBuffers()) {
    printf("%s: %d\n", "Error clearing buffers", status);
    return abandon(status);
  }
  if (attackBuffer) {
    alSourceQueueBuffers(source, 1, &attackBuffer);
    if (ALenum error = alGetError()) {
      printf("%s: %x\n", "Error queueing buffers for attack", error);
      return abandon(error);
    }
  }
  alSourceQueueBuffers(source, 1, &loopBuffer);
  if (ALenum error = alGetError()) {
    printf("%s: %x\n", "Error queueing looping buffer", error);
    return abandon(error);
  }
  if (onFrames) {
    StartPlaybackOnFrames();
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(workerLock);
    ++workers;
  }
  OpenALThread* worker = playbackThread;
  if (!worker->Start()) {
    std::lock_guard<std::mutex> lock(workerLock);
    --workers;
    abandon(0);
  }
  return 0;
}

// The worker's steps without a thread: as far as they go now (the source plays at
// once, as a new worker would play it), the rest one step a frame.
void SoundEngineEffect::StartPlaybackOnFrames() {
  PlaybackStage stage = PlaybackStage::Play;
  if (AdvancePlayback(&stage)) return;
  playbackStep = Platform::AddFrameStep([this, stage]() mutable {
    if (!AdvancePlayback(&stage)) return false;
    playbackStep = 0;
    return true;
  });
}

void SoundEngineEffect::EndPlayback() {
  Platform::RemoveFrameStep(playbackStep);
  playbackStep = 0;
  std::unique_lock<std::mutex> lock(workerLock);
  if (workers == 0) return;
  cancelPlayback.store(true, std::memory_order_release);
  workerEnded.wait(lock, [this] { return workers == 0; });
  cancelPlayback.store(false, std::memory_order_release);
}

void* SoundEngineEffect::PlaybackProc(void* argument) {
  auto* effect = static_cast<SoundEngineEffect*>(argument);
  effect->Playback();
  // The effect may be destroyed as soon as the count drops: touch it no more.
  std::lock_guard<std::mutex> lock(effect->workerLock);
  --effect->workers;
  effect->workerEnded.notify_all();
  return nullptr;
}

// The worker runs the steps back to back, so the loop follows the attack at once.
void SoundEngineEffect::Playback() {
  PlaybackStage stage = PlaybackStage::Play;
  while (!PlaybackCancelled())
    if (AdvancePlayback(&stage)) return;
}

// The playback's steps as far as they go without waiting: play, unqueue the attack
// once it has finished, loop the rest. True when the playback is over (done, or
// failed with its line printed); false while the attack still plays.
bool SoundEngineEffect::AdvancePlayback(PlaybackStage* stage) {
  if (*stage == PlaybackStage::Play) {
    alSourcePlay(source);
    if (ALenum error = alGetError()) {
      printf("%s: %x\n", "Error starting effect playback", error);
      return true;
    }
    *stage = attackBuffer ? PlaybackStage::Attack : PlaybackStage::Loop;
  }
  if (*stage == PlaybackStage::Attack) {
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (ALenum error = alGetError()) {
      printf("%s: %x\n", "Error getting processed buffer number", error);
      return true;
    }
    if (processed <= 0) return false;
    ALuint finished = 0;
    alSourceUnqueueBuffers(source, 1, &finished);
    if (ALenum error = alGetError()) {
      printf("%s: %x\n", "Error unqueueing buffers from source", error);
      return true;
    }
    *stage = PlaybackStage::Loop;
  }
  alSourcei(source, AL_LOOPING, AL_TRUE);
  alGetError();
  return true;
}

// ---- OpenALThread ----

OpenALThread::OpenALThread(Routine work, void* argument, UInt32 wantedPriority, bool fixed, bool deleteWhenDone)
    : thread(0), basePriority(getScheduledPriority(pthread_self(), 0)), routine(work),
      routineArgument(argument), priority(wantedPriority), fixedPriority(fixed), autoDelete(deleteWhenDone) {}

bool OpenALThread::Start() {
  if (thread) {
    puts("OpenALThread::Start: can't start because the thread is already running");
    return false;
  }
  pthread_attr_t attributes;
  if (int status = pthread_attr_init(&attributes)) {
    printf("%s: %d\n", "Error initializing thread", status);
    return false;
  }
  bool started = false;
  if (int status = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED)) {
    printf("%s: %d\n", "Error setting thread detach state", status);
  } else {
    // The new thread waits for this lock, so `thread` is stored before it reads it
    // and before it can delete the object.
    std::lock_guard<std::mutex> lock(startLock);
    auto entry = [](void* object) { return Entry(static_cast<OpenALThread*>(object)); };
    if (int status = pthread_create(&thread, &attributes, entry, this)) {
      thread = 0;
      printf("%s: %d\n", "Error creating thread", status);
    } else {
      started = true;
    }
  }
  pthread_attr_destroy(&attributes);
  return started;
}

void* OpenALThread::Entry(OpenALThread* object) {
  { std::lock_guard<std::mutex> wait(object->startLock); }
  object->SetPriority(object->priority, object->fixedPriority);
  void* result = object->routine ? object->routine(object->routineArgument) : nullptr;
  object->thread = 0;
  if (object->autoDelete) delete object;
  return result;
}

void OpenALThread::SetPriority(unsigned long wantedPriority, bool fixed) {
  priority = UInt32(wantedPriority);
  fixedPriority = fixed;
  if (!thread) return;
  if (fixedPriority && Platform::ThreadSetTimeshare(thread, false)) {
    printf("OpenALThread::SetPriority: failed to set the fixed-priority policy");
    return;
  }
  if (Platform::ThreadSetPrecedence(thread, int(priority) - basePriority))
    printf("OpenALThread::SetPriority: failed to set the precedence policy");
}

int32_t OpenALThread::getScheduledPriority(pthread_t thread, int kind) {
  if (!thread) return 0;
  Platform::ThreadSchedulingInfo info;
  if (Platform::ThreadGetSchedulingInfo(thread, &info)) return 0;
  switch (info.policy) {
    case Platform::kPolicyTimeshare:
      return kind == 1 ? info.currentPriority : info.basePriority;
    case Platform::kPolicyRoundRobin:
    case Platform::kPolicyFifo:
      return info.depressed && kind == 1 ? info.currentPriority : info.basePriority;
    default:
      return 0;
  }
}
