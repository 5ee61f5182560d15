// The SoundEngine_ functions, the OpenAL device and context, and the effect table.
#include "AudioSupport/SoundEngineInternal.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

// Runs the single OpenAL engine behind the public calls and turns effect ids into operations on
// OpenAL sources. A call that names an effect looks it up in the engine object's id map, acts on
// its source and hands back a status. Set-up goes from device to context to listener gain, and
// teardown releases effects and music before the context and device they depend on. The master
// gain and the start observer live outside the engine object, so they can be set before an engine
// exists and they outlive a teardown.
float gMasterVolumeGain = 1.0f;
OpenALObject* sOpenALObject = nullptr;
BackgroundTrackMgr* sBackgroundTrackMgr = nullptr;
static SoundEngineStartObserver sStartObserver = nullptr;
static void* sStartObserverContext = nullptr;

// ---- SoundEngineEffectMap ----

void SoundEngineEffectMap::Add(unsigned int id, SoundEngineEffect** effect) {
  entries.emplace(id, *effect);  // a multimap inserts after its equal keys
}

// Erases by iterator, so one entry goes even if several share the id; erasing by key would drop
// them all. The effect itself is not deleted.
void SoundEngineEffectMap::Remove(unsigned int id) {
  auto it = entries.find(id);
  if (it != entries.end()) entries.erase(it);
}

SoundEngineEffect* SoundEngineEffectMap::Get(unsigned int id) const {
  auto it = entries.find(id);
  return it == entries.end() ? nullptr : it->second;
}

// Walks the map from its start, so the cost grows with the index. Indices shift when an entry is
// added or removed before them. The null past the end is what stops the loop in
// OpenALObject::Teardown.
SoundEngineEffect* SoundEngineEffectMap::GetEffectByIndex(unsigned long index) const {
  if (index >= entries.size()) return nullptr;
  return std::next(entries.begin(), long(index))->second;
}

// ---- OpenALObject ----

OpenALObject::OpenALObject(float rate)
    : mixerOutputRate(rate), effectsVolume(1.0f), context(nullptr), device(nullptr),
      effects(new SoundEngineEffectMap) {}

OpenALObject::~OpenALObject() {
  Teardown();
}

// Stops at the first step that fails and leaves whatever was already opened in device and context,
// where Teardown finds and releases it.
OSStatus OpenALObject::Initialize() {
  // This OpenAL's alGetError answers an error while no context is current, so the
  // set-up reads the device's own error instead.
  device = OpenOutputDevice(&renderedOutput);
  if (!device) {
    alcGetError(nullptr);  // drop the failed open's error; no device prints nothing
    return kSoundEngineNoDevice;
  }
  if (ALCenum error = alcGetError(device)) {
    printf("%s: %x\n", "Error opening output device", error);
    return error;
  }
  if (mixerOutputRate != 0.0f) alcMacOSXMixerOutputRateProc(double(mixerOutputRate));

  // The attribute vector is a temporary that lives until the end of this statement, so its data
  // stays valid for the whole call.
  context = alcCreateContext(device, OutputContextAttributes(device, renderedOutput).data());
  ALCenum error = alcGetError(device);
  // A null context without a reported error must still count as a failure, or the set-up would go
  // on with nothing to make current.
  if (!error && !context) error = ALC_INVALID_CONTEXT;
  if (error) {
    printf("%s: %x\n", "Error creating OpenAL context", error);
    return error;
  }
  // The al calls act on the current context, so this has to come before the listener gain below
  // and before any effect generates its source.
  bool current = alcMakeContextCurrent(context);
  error = alcGetError(device);
  if (!error && !current) error = alcGetError(nullptr);  // a refused switch may report globally
  if (!error && !current) error = ALC_INVALID_CONTEXT;
  if (error) {
    printf("%s: %x\n", "Error setting current OpenAL context", error);
    return error;
  }
  // The listener's gain multiplies that of the sources: an effect at gain 0.8 is mixed at 0.4,
  // before any distance attenuation.
  alListenerf(AL_GAIN, kMasterHeadroom);
  if (ALenum error = alGetError()) {
    printf("%s: %x\n", "Error setting the listener's gain", error);
    return error;
  }
  if (renderedOutput) renderedLimiter = std::make_unique<MasterLimiter>(RenderedSampleRate(), kRenderedCeiling);
  return 0;
}

// Effects go first because their destructors still make al calls, which need the context. Pointers
// are cleared as they are released, so the destructor can run this again after an explicit call.
void OpenALObject::Teardown() {
  if (effects) {
    // Removal moves the next effect to index 0, so the loop keeps asking for that index until the
    // map is empty. The source name is the map key and must be read before the effect is deleted.
    while (SoundEngineEffect* effect = effects->GetEffectByIndex(0)) {
      effects->Remove(effect->source);
      delete effect;
    }
    delete effects;
    effects = nullptr;
  }
  music.reset();  // its source and buffers belong to the context
  renderedLimiter.reset();
  if (context) {
    alcDestroyContext(context);
    context = nullptr;
  }
  if (device) {
    alcCloseDevice(device);
    device = nullptr;
  }
}

// A one-shot effect uses only the loop slot: the file goes in as the loop path, with no attack or
// decay and looping off. The effect enters the map only once its file is attached, so a failed
// load leaves the map as it was.
OSStatus OpenALObject::LoadEffect(const char* path, SoundEngineEffectID* id) {
  auto* effect = new SoundEngineEffect(path, nullptr, nullptr, 0);
  OSStatus status = effect->AttachFilesToSource();
  if (status != 0) {
    delete effect;  // nothing refers to a failed effect
    return status;
  }
  // Copies the text, since the constructor only borrowed the caller's pointer and ReloadFile needs
  // the path later.
  effect->filePath = path;
  *id = effect->source;
  effects->Add(effect->source, &effect);
  return 0;
}

OSStatus OpenALObject::ReloadEffects() {
  OSStatus first = 0;
  for (unsigned long index = 0; index < effects->Size(); ++index) {
    const OSStatus status = effects->GetEffectByIndex(index)->ReloadFile();
    // Only a zero is overwritten, so statuses 0, 3, 0, 4 return 3.
    if (first == 0) first = status;
  }
  return first;
}

// Sets one source attribute on every effect in id order; the first error ends it.
OSStatus OpenALObject::SetOnEveryEffect(ALenum attribute, float value) {
  for (unsigned long index = 0; index < effects->Size(); ++index) {
    alSourcef(effects->GetEffectByIndex(index)->source, attribute, value);
    // Effects before the failing one keep the new value; nothing is rolled back.
    if (ALenum error = alGetError()) return error;
  }
  return 0;
}

OSStatus OpenALObject::SetReferenceDistance(float distance) {
  return SetOnEveryEffect(AL_REFERENCE_DISTANCE, distance);
}

OSStatus OpenALObject::SetMaxDistance(float distance) {
  return SetOnEveryEffect(AL_MAX_DISTANCE, distance);
}

OSStatus OpenALObject::SetEffectsVolume(float volume) {
  return SetOnEveryEffect(AL_GAIN, volume * gMasterVolumeGain);
}

// ---- BackgroundTrackMgr ----

BackgroundTrackMgr::BackgroundTrackMgr() : queue(nullptr), volume(1.0f), trackData(nullptr) {}

BackgroundTrackMgr::~BackgroundTrackMgr() {
  Teardown();
}

// Closed tracks stay in the list with a null file, so a second call closes nothing twice.
void BackgroundTrackMgr::Teardown() {
  queue = nullptr;  // never created, so there is nothing to dispose of
  for (BG_FileInfo* track : tracks)
    if (track->file) {
      Platform::AudioFileClose(track->file);
      track->file = nullptr;
    }
  free(trackData);
  trackData = nullptr;
}

// The 0 lets SoundEngine_SetMasterVolume carry on to the music and the effects.
OSStatus BackgroundTrackMgr::SetQueueVolume(float) {
  return 0;
}

// ---- The public functions ----

namespace {

// The effect behind `id`, or the status that says why there is none.
OSStatus FindEffect(SoundEngineEffectID id, SoundEngineEffect*& effect) {
  if (!sOpenALObject) return kSoundEngineNotInitialized;
  // The map is null once Teardown has run on a live object; an id then reads as unknown.
  effect = sOpenALObject->effects ? sOpenALObject->effects->Get(id) : nullptr;
  return effect ? 0 : kSoundEngineUnknownEffect;
}

// OpenAL holds an error until it is read, so reading it here also clears it for the next call.
OSStatus SetSourceFloat(SoundEngineEffectID id, ALenum attribute, float value) {
  SoundEngineEffect* effect;
  if (OSStatus status = FindEffect(id, effect)) return status;
  alSourcef(effect->source, attribute, value);
  return alGetError();
}

// Reads into a local so that the caller's value stays untouched on an error. A null value pointer
// is accepted.
OSStatus GetSourceFloat(SoundEngineEffectID id, ALenum attribute, float* value) {
  SoundEngineEffect* effect;
  if (OSStatus status = FindEffect(id, effect)) return status;
  ALfloat current = 0.0f;
  alGetSourcef(effect->source, attribute, &current);
  ALenum error = alGetError();
  if (!error && value) *value = current;
  return error;
}

}  // namespace

// The global is set before the set-up runs and stays set if that fails; the next initialisation or
// teardown deletes the object.
SoundEngineStatus SoundEngine_Initialize(float rate) {
  SoundEngine_Teardown();
  sOpenALObject = new OpenALObject(rate);
  sBackgroundTrackMgr = new BackgroundTrackMgr;
  return sOpenALObject->Initialize();
}

SoundEngineStatus SoundEngine_Teardown() {
  if (sOpenALObject) {
    delete sOpenALObject;  // its destructor tears it down
    sOpenALObject = nullptr;
  }
  if (sBackgroundTrackMgr) {
    delete sBackgroundTrackMgr;
    sBackgroundTrackMgr = nullptr;
  }
  return 0;
}

SoundEngineStatus SoundEngine_LoadEffect(const char* path, SoundEngineEffectID* id) {
  if (!sOpenALObject) {
    // Rate 0 leaves the mixer's rate alone. This path makes no BackgroundTrackMgr, which is why
    // SoundEngine_SetMasterVolume tests for one.
    sOpenALObject = new OpenALObject(0.0f);
    if (OSStatus status = sOpenALObject->Initialize()) return status;
  }
  SoundEngineEffectID loaded = 0;
  OSStatus status = sOpenALObject->LoadEffect(path, &loaded);
  if (status == 0 && id) *id = loaded;
  return status;
}

SoundEngineStatus SoundEngine_ReloadEffects() {
  return sOpenALObject ? sOpenALObject->ReloadEffects() : kSoundEngineNotInitialized;
}

SoundEngineStatus SoundEngine_StartEffect(SoundEngineEffectID id) {
  SoundEngineEffect* effect;
  if (OSStatus status = FindEffect(id, effect)) return status;
  const OSStatus status = effect->Start();
  // The observer runs inside this call, before the status is returned, and only for a start that
  // succeeded. The gain it gets already includes the master volume.
  if (status == 0 && sStartObserver) {
    float gain = 0, pitch = 0;
    alGetSourcef(effect->source, AL_GAIN, &gain);
    alGetSourcef(effect->source, AL_PITCH, &pitch);
    sStartObserver(id, gain, pitch, sStartObserverContext);
  }
  return status;
}

// The context pointer is handed back as it came, so it must stay valid for as long as the observer
// is set.
void SoundEngine_SetStartObserver(SoundEngineStartObserver observer, void* context) {
  sStartObserver = observer;
  sStartObserverContext = context;
}

SoundEngineStatus SoundEngine_SetEffectPosition(SoundEngineEffectID id, float x, float y, float z) {
  SoundEngineEffect* effect;
  if (OSStatus status = FindEffect(id, effect)) return status;
  alSource3f(effect->source, AL_POSITION, x, y, z);
  return alGetError();
}

// Only the product is kept: level 0.8 under master 0.5 stores 0.4, and SoundEngine_GetEffectLevel
// then answers 0.4.
SoundEngineStatus SoundEngine_SetEffectLevel(SoundEngineEffectID id, float level) {
  return SetSourceFloat(id, AL_GAIN, level * gMasterVolumeGain);
}

SoundEngineStatus SoundEngine_SetEffectPitch(SoundEngineEffectID id, float pitch) {
  return SetSourceFloat(id, AL_PITCH, pitch);
}

SoundEngineStatus SoundEngine_GetEffectLevel(SoundEngineEffectID id, float* level) {
  return GetSourceFloat(id, AL_GAIN, level);
}

SoundEngineStatus SoundEngine_GetEffectPitch(SoundEngineEffectID id, float* pitch) {
  return GetSourceFloat(id, AL_PITCH, pitch);
}

SoundEngineStatus SoundEngine_SetListenerPosition(float x, float y, float z) {
  if (!sOpenALObject) return kSoundEngineNotInitialized;
  alListener3f(AL_POSITION, x, y, z);
  return alGetError();
}

SoundEngineStatus SoundEngine_SetReferenceDistance(float distance) {
  if (!sOpenALObject) return kSoundEngineNotInitialized;
  return sOpenALObject->SetReferenceDistance(distance);
}

SoundEngineStatus SoundEngine_SetMaxDistance(float distance) {
  if (!sOpenALObject) return kSoundEngineNotInitialized;
  return sOpenALObject->SetMaxDistance(distance);
}

SoundEngineStatus SoundEngine_SetMasterVolume(float volume) {
  // Stored first because SetEffectsVolume reads this global rather than taking the new volume as
  // an argument.
  gMasterVolumeGain = volume;
  if (sBackgroundTrackMgr) {
    if (OSStatus status = sBackgroundTrackMgr->SetQueueVolume(volume * sBackgroundTrackMgr->volume))
      return status;
  }
  if (!sOpenALObject) return 0;
  // Music level 0.6 at volume 0.5 gives gain 0.3. An error here returns before the effects are
  // changed.
  if (sOpenALObject->music)
    if (OSStatus status = sOpenALObject->music->SetGain(gMusicLevel * volume)) return status;
  return sOpenALObject->SetEffectsVolume(sOpenALObject->effectsVolume);
}
