// The music track: streamed through one source at the listener in short blocks,
// resampled here to the device's rate, and the SoundEngine_ functions for it.
#include "AudioSupport/SoundEngineInternal.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>

bool gMusicFloatSamplesAllowed = true;
float gMusicLevel = 1.0f;

namespace {

constexpr int kBlocksPerSecond = 8;     // 0.125 s a block: half a second queued ahead
constexpr int kFadesPerSecond = 200;    // a move crossfades over 5 ms
constexpr int kHighestTrackRate = 768000;
constexpr float kSampleScale = 32767.0f;

int16_t ToSample(float value) {
  if (!(value == value)) return 0;  // NaN
  return int16_t(std::lrint(std::clamp(value, -1.0f, 1.0f) * kSampleScale));
}

// Looked up by name: the browser's OpenAL has no latency query.
LPALGETSOURCEI64VSOFT SourceLatencyQuery() {
  if (!alIsExtensionPresent("AL_SOFT_source_latency")) return nullptr;
  return reinterpret_cast<LPALGETSOURCEI64VSOFT>(alGetProcAddress("alGetSourcei64vSOFT"));
}

}  // namespace

// ---- MusicStream ----

MusicStream::MusicStream(ALCdevice* device, bool rendered) : device_(device), rendered_(rendered) {}

MusicStream::~MusicStream() {
  // The source first: a queued buffer refuses to go.
  if (source_) alDeleteSources(1, &source_);
  for (Block& block : blocks_)
    if (block.buffer) alDeleteBuffers(1, &block.buffer);
  alGetError();
}

OSStatus MusicStream::Create() {
  ALCint rate = 0;
  alcGetIntegerv(device_, ALC_FREQUENCY, 1, &rate);
  if (rate > 0) deviceRate_ = rate;
  blockFrames_ = std::max(1, deviceRate_ / kBlocksPerSecond);
  scratch_.resize(size_t(blockFrames_));
  fade_.resize(size_t(std::max(1, deviceRate_ / kFadesPerSecond)));
  // Lower case as the browser names it; OpenAL Soft compares either way.
  floatSamples_ = gMusicFloatSamplesAllowed && alIsExtensionPresent("AL_EXT_float32");
  if (!floatSamples_) scratch16_.resize(size_t(blockFrames_));

  alGetError();
  alGenSources(1, &source_);
  if (ALenum error = alGetError()) {
    source_ = 0;
    return error;
  }
  for (Block& block : blocks_) {
    alGenBuffers(1, &block.buffer);
    if (ALenum error = alGetError()) {
      block.buffer = 0;
      return error;
    }
  }
  // At the listener, unmoved by the camera, at its own pitch.
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source_, AL_POSITION, 0, 0, 0);
  alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
  alSourcef(source_, AL_PITCH, 1);
  alSourcei(source_, AL_LOOPING, AL_FALSE);
  return alGetError();
}

void MusicStream::SetTrack(const float* samples, size_t count, int rate) {
  ClearQueue();
  track_.resize(count);
  std::transform(samples, samples + count, track_.begin(), ToSample);
  trackRate_ = rate;
  length_ = (static_cast<long long>(count) * deviceRate_ + rate - 1) / rate;
  head_ = 0;
  queueStart_ = queueEnd_ = anchor_ = 0;
  playing_ = false;
}

OSStatus MusicStream::SetGain(float gain) {
  alSourcef(source_, AL_GAIN, gain);
  return alGetError();
}

ALint MusicStream::State() const {
  ALint state = AL_INITIAL;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  return state;
}

long long MusicStream::MixerPosition() const {
  // The offset first: a source that runs dry in between reads as stopped, which
  // says that it played everything queued.
  ALint offset = 0;
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  switch (State()) {
    case AL_PLAYING:
    case AL_PAUSED:
      return queueStart_ + offset;
    case AL_STOPPED:
      return queueEnd_;
    default:
      return queueStart_;
  }
}

long long MusicStream::LatencyFrames() const {
  static const LPALGETSOURCEI64VSOFT query = SourceLatencyQuery();
  if (rendered_ || !query) return 0;
  ALint64SOFT values[2] = {0, 0};  // the offset (32.32 fixed point) and the latency in nanoseconds
  query(source_, AL_SAMPLE_OFFSET_LATENCY_SOFT, values);
  if (alGetError() != AL_NO_ERROR || values[1] <= 0) return 0;
  return std::llround(double(values[1]) * 1e-9 * deviceRate_);
}

double MusicStream::LatencySeconds() const { return double(LatencyFrames()) / deviceRate_; }

double MusicStream::HeardSeconds() const {
  long long position = MixerPosition();
  // What the mixer took reaches the ear after the device's latency; a play just
  // begun is not heard before its start.
  if (playing_ && State() == AL_PLAYING) position = std::max(anchor_, position - LatencyFrames());
  const double duration = double(track_.size()) / trackRate_;
  return std::min(double(std::min(position, length_)) / deviceRate_, duration);
}

// Device sample k lies at track sample k * trackRate / deviceRate, taken in whole
// numbers so that every block, however it was cut, reads the same values. A slower
// track is read through a four-point cubic (Catmull-Rom) through its samples; a
// faster one through a tent two device samples wide, which averages every track
// sample in, where reading between samples would skip some.
void MusicStream::Resample(long long from, int frames, float* out) const {
  const long long n = static_cast<long long>(track_.size());
  auto at = [&](long long i) { return i < 0 || i >= n ? 0.0f : float(track_[size_t(i)]) / kSampleScale; };
  const long long rate = trackRate_, device = deviceRate_;
  for (int j = 0; j < frames; ++j) {
    const long long scaled = (from + j) * rate;  // the position times the device rate
    const long long i = scaled / device;
    if (rate <= device) {
      const float t = float(scaled % device) / float(device);
      const float x0 = at(i - 1), x1 = at(i), x2 = at(i + 1), x3 = at(i + 2);
      out[j] = x1 + 0.5f * t * (x2 - x0 + t * (2 * x0 - 5 * x1 + 4 * x2 - x3 + t * (3 * (x1 - x2) + x3 - x0)));
      continue;
    }
    // Track sample m weighs 1 - |m - position| / (rate / device), in whole numbers.
    float sum = 0, weights = 0;
    for (long long m = (scaled - rate) / device; m * device < scaled + rate; ++m) {
      const float w = 1.0f - float(std::llabs(m * device - scaled)) / float(rate);
      if (w <= 0) continue;
      sum += w * at(m);
      weights += w;
    }
    out[j] = sum / weights;
  }
}

OSStatus MusicStream::Upload(Block& block, long long from, int frames, long long fadeFrom) {
  Resample(from, frames, scratch_.data());
  if (fadeFrom >= 0) {
    const int fade = std::min(frames, int(fade_.size()));
    Resample(fadeFrom, fade, fade_.data());
    for (int j = 0; j < fade; ++j) {
      const float w = (j + 0.5f) / fade;
      const float in = w * w * (3 - 2 * w);
      scratch_[size_t(j)] = scratch_[size_t(j)] * in + fade_[size_t(j)] * (1 - in);
    }
  }
  if (floatSamples_) {
    alBufferData(block.buffer, AL_FORMAT_MONO_FLOAT32, scratch_.data(), ALsizei(frames * sizeof(float)), deviceRate_);
  } else {
    std::transform(scratch_.begin(), scratch_.begin() + frames, scratch16_.begin(), ToSample);
    alBufferData(block.buffer, AL_FORMAT_MONO16, scratch16_.data(), ALsizei(frames * sizeof(int16_t)), deviceRate_);
  }
  block.frames = frames;
  uploaded_ += frames;
  return alGetError();
}

// Queues the block after the queue's last (already uploaded).
OSStatus MusicStream::Enqueue() {
  Block& block = blocks_[size_t((head_ + count_) % kPool)];
  alSourceQueueBuffers(source_, 1, &block.buffer);
  if (ALenum error = alGetError()) return error;
  ++count_;
  queueEnd_ += block.frames;
  return 0;
}

OSStatus MusicStream::ClearQueue() {
  // Rewound, the source may drop its whole queue at once, played or not.
  alSourceRewind(source_);
  alSourcei(source_, AL_BUFFER, 0);
  count_ = 0;
  return alGetError();
}

OSStatus MusicStream::Refill() {
  // 1. The blocks played leave the queue, in order.
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  processed = std::min(processed, ALint(count_));
  if (processed > 0) {
    ALuint names[kPool];
    alSourceUnqueueBuffers(source_, processed, names);
    if (ALenum error = alGetError()) return error;
    for (ALint i = 0; i < processed; ++i) {
      queueStart_ += blocks_[size_t(head_)].frames;
      head_ = (head_ + 1) % kPool;
      --count_;
    }
  }
  // 2. A source that ran dry would count the blocks queued next as played.
  if (State() == AL_STOPPED) alSourceRewind(source_);
  if (!playing_) return alGetError();
  // 3. Blocks ahead, up to the track's end.
  while (count_ < kQueued && queueEnd_ < length_) {
    const int frames = int(std::min<long long>(blockFrames_, length_ - queueEnd_));
    if (OSStatus status = Upload(blocks_[size_t((head_ + count_) % kPool)], queueEnd_, frames, -1)) return status;
    if (OSStatus status = Enqueue()) return status;
  }
  // 4. Playing again after running dry; nothing left is the end.
  if (State() != AL_PLAYING) {
    if (count_ > 0)
      alSourcePlay(source_);
    else
      playing_ = false;
  }
  return alGetError();
}

OSStatus MusicStream::Seek(double seconds) {
  const double duration = double(track_.size()) / trackRate_;
  const long long heard = std::min(length_, std::llround(std::clamp(seconds, 0.0, duration) * deviceRate_));
  const bool sounding = State() == AL_PLAYING;
  // A sounding source's new block reaches the ear after the latency: it starts that much later in the track.
  const long long target = std::min(length_, heard + (sounding ? LatencyFrames() : 0));
  const int frames = int(std::min<long long>(blockFrames_, length_ - target));
  // The spare block is ready before the source stops, so the stop and the restart follow at once.
  const int spare = (head_ + count_) % kPool;
  const bool crossfade = sounding && frames > 0;
  if (crossfade)
    if (OSStatus status = Upload(blocks_[size_t(spare)], target, frames, MixerPosition())) return status;
  if (OSStatus status = ClearQueue()) return status;
  head_ = spare;
  queueStart_ = queueEnd_ = target;
  anchor_ = heard;
  if (crossfade) {
    if (OSStatus status = Enqueue()) return status;
    alSourcePlay(source_);
  }
  return Refill();
}

OSStatus MusicStream::Play() {
  if (!playing_) {
    playing_ = true;
    anchor_ = MixerPosition();
  }
  return Refill();
}

OSStatus MusicStream::Pause() {
  playing_ = false;
  if (State() == AL_PLAYING) alSourcePause(source_);
  return alGetError();
}

// ---- The public functions ----

namespace {

OSStatus FindMusic(MusicStream*& music) {
  if (!sOpenALObject) return kSoundEngineNotInitialized;
  if (!sOpenALObject->context) return kSoundEngineNoDevice;
  music = sOpenALObject->music.get();
  return music ? 0 : kSoundEngineNoMusic;
}

}  // namespace

SoundEngineStatus SoundEngine_SetMusic(const float* samples, size_t count, int rate) {
  if (!sOpenALObject) return kSoundEngineNotInitialized;
  if (!sOpenALObject->context) return kSoundEngineNoDevice;
  if (!samples || count == 0) {
    sOpenALObject->music.reset();
    return 0;
  }
  if (rate <= 0 || rate > kHighestTrackRate) return AL_INVALID_VALUE;
  auto music = std::make_unique<MusicStream>(sOpenALObject->device, sOpenALObject->renderedOutput);
  if (OSStatus status = music->Create()) return status;
  music->SetTrack(samples, count, rate);
  if (OSStatus status = music->SetGain(gMusicLevel * gMasterVolumeGain)) return status;
  sOpenALObject->music = std::move(music);
  return 0;
}

SoundEngineStatus SoundEngine_SetMusicTime(double seconds) {
  MusicStream* music;
  if (OSStatus status = FindMusic(music)) return status;
  if (std::isnan(seconds)) return AL_INVALID_VALUE;
  return music->Seek(seconds);
}

SoundEngineStatus SoundEngine_PlayMusic() {
  MusicStream* music;
  if (OSStatus status = FindMusic(music)) return status;
  return music->Play();
}

SoundEngineStatus SoundEngine_PauseMusic() {
  MusicStream* music;
  if (OSStatus status = FindMusic(music)) return status;
  return music->Pause();
}

SoundEngineStatus SoundEngine_UpdateMusic() {
  MusicStream* music;
  if (OSStatus status = FindMusic(music)) return status;
  return music->Refill();
}

namespace {

// A figure of the track in seconds, written only on success.
template <typename Read>
SoundEngineStatus ReadMusicSeconds(double* seconds, Read read) {
  MusicStream* music;
  if (OSStatus status = FindMusic(music)) return status;
  const double value = read(*music);
  if (ALenum error = alGetError()) return error;
  if (seconds) *seconds = value;
  return 0;
}

}  // namespace

SoundEngineStatus SoundEngine_GetMusicTime(double* seconds) {
  return ReadMusicSeconds(seconds, [](const MusicStream& music) { return music.HeardSeconds(); });
}

SoundEngineStatus SoundEngine_GetMusicLatency(double* seconds) {
  return ReadMusicSeconds(seconds, [](const MusicStream& music) { return music.LatencySeconds(); });
}

SoundEngineStatus SoundEngine_SetMusicLevel(float level) {
  gMusicLevel = level;
  MusicStream* music;
  if (FindMusic(music)) return 0;  // kept for the track to come
  return music->SetGain(level * gMasterVolumeGain);
}
