// SoundEngine: the show's small positional sound API over OpenAL.
//
// One output device and context, effects loaded from CAF files, one OpenAL source
// per effect. A caller loads a sound once, keeps the effect id it gets back and then
// positions, levels, pitches and starts the effect by that id. An effect never
// sounds twice at once: a start cuts off its previous play, so a sound that must
// overlap itself is loaded several times and the ids are taken in turn.
//
// Every function returns a status: 0 for success, one of the codes below, or a code
// passed through from OpenAL (an AL_* error) or the audio file reader (negative).
// Nothing throws. All calls belong on one thread (the show's main thread). With no
// sound device every call fails with a status and the show runs silently.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t SoundEngineEffectID;  // the effect's OpenAL source name; 0 never names an effect
typedef int32_t SoundEngineStatus;

enum : SoundEngineStatus {
  kSoundEngineOK = 0,
  kSoundEngineNotInitialized = 1,   // no OpenAL object yet (or after teardown)
  kSoundEngineUnknownEffect = 2,    // no effect has this id
  kSoundEngineNoFileURL = 3,        // the path names no file (null or empty)
  kSoundEngineUnsupportedFormat = 4,
  kSoundEngineNoDevice = 5,         // no output device could be opened
  kSoundEngineNoMusic = 6,          // no music track is set
};

// Builds the engine afresh, destroying any earlier engine and its effects.
// rate: the mixer's output rate in Hz where OpenAL lets us set it, 0 to leave it.
SoundEngineStatus SoundEngine_Initialize(float rate);

// Destroys every effect, the context and the device; safe to call again. Always 0.
SoundEngineStatus SoundEngine_Teardown();

// Loads a CAF file as a new one-shot effect and writes its id through `id`; on
// failure neither the engine nor *id changes. Initialises the engine if needed.
SoundEngineStatus SoundEngine_LoadEffect(const char* path, SoundEngineEffectID* id);

// Every one-shot effect reads its file again, stopping it if it plays: for sounds
// whose files arrive after their effects were made (a web page loads them after its
// first frame). Ids, levels, pitches and positions stay; the first error is returned
// and the other effects are still reloaded.
SoundEngineStatus SoundEngine_ReloadEffects();

// Plays the effect from its beginning, cutting off a play in progress.
SoundEngineStatus SoundEngine_StartEffect(SoundEngineEffectID id);

SoundEngineStatus SoundEngine_SetEffectPosition(SoundEngineEffectID id, float x, float y, float z);

// The source's gain becomes level times the master volume.
SoundEngineStatus SoundEngine_SetEffectLevel(SoundEngineEffectID id, float level);

SoundEngineStatus SoundEngine_SetEffectPitch(SoundEngineEffectID id, float pitch);

// The gain and pitch the effect's source holds now (for traces and tests);
// the value is written only on success.
SoundEngineStatus SoundEngine_GetEffectLevel(SoundEngineEffectID id, float* level);
SoundEngineStatus SoundEngine_GetEffectPitch(SoundEngineEffectID id, float* pitch);

SoundEngineStatus SoundEngine_SetListenerPosition(float x, float y, float z);

// Apply to every effect loaded so far; later effects keep OpenAL's defaults.
SoundEngineStatus SoundEngine_SetReferenceDistance(float distance);
SoundEngineStatus SoundEngine_SetMaxDistance(float distance);

// Tells `observer` of every effect that starts, with the gain and pitch its source
// holds as it starts (for the show's trace). A null observer stops the telling.
typedef void (*SoundEngineStartObserver)(SoundEngineEffectID id, float gain, float pitch, void* context);
void SoundEngine_SetStartObserver(SoundEngineStartObserver observer, void* context);

// Music: one track streamed through a source at the listener, under the effects and
// through the same master limiter; its gain is the music level times the master
// volume. The track's position advances sample for sample with the mix, so on the
// rendered output it moves exactly with the rendered samples.

// Copies `count` mono samples at `rate` Hz as the track (null or 0 removes it); the
// new track waits, paused, at its start. Call after SoundEngine_Initialize, which
// removes any track.
SoundEngineStatus SoundEngine_SetMusic(const float* samples, size_t count, int rate);

// Moves to `seconds` into the track (clamped to it): on a sound card, the position
// heard from now on, a short crossfade from what played. Cheap enough to call
// whenever the track drifts from the show's clock.
SoundEngineStatus SoundEngine_SetMusicTime(double seconds);

// Plays on from the position; pausing keeps it. At the track's end the music stops
// there, and plays again only after a move back.
SoundEngineStatus SoundEngine_PlayMusic();
SoundEngineStatus SoundEngine_PauseMusic();

// Tops up the track's queue on the device; once a frame on a sound card (the
// rendered output tops it up itself). Never uploads more than a fraction of a second.
SoundEngineStatus SoundEngine_UpdateMusic();

// Seconds into the track of what is heard now (the device's latency allowed for);
// written only on success.
SoundEngineStatus SoundEngine_GetMusicTime(double* seconds);

// Seconds from the mix to the ear on this device: what a track started from silence
// is heard behind its position (0 on the rendered output); written only on success.
SoundEngineStatus SoundEngine_GetMusicLatency(double* seconds);

// The music's own level, 0..1 (default 1), stored also before a track is set.
SoundEngineStatus SoundEngine_SetMusicLevel(float level);

// Rendered output, for writing the show's mix to a file. While a rate is set, the
// engine's initialisations open OpenAL Soft's loopback device (ALC_SOFT_loopback)
// at `sampleRate` Hz, stereo, 32-bit float, instead of the sound card: nothing is
// heard, and the mix advances only as SoundEngine_RenderOutput asks. 0 goes back to
// the sound card. Takes effect at the next initialisation.
void SoundEngine_UseRenderedOutput(int sampleRate);

// Mixes the next `frames` sample frames into `samples` (2 * frames floats, left and
// right interleaved). kSoundEngineNoDevice unless the engine runs on rendered output.
SoundEngineStatus SoundEngine_RenderOutput(float* samples, int frames);

// Stores the master gain (also before initialisation) and resets every loaded
// effect's gain to it, discarding individual levels; the music follows it.
SoundEngineStatus SoundEngine_SetMasterVolume(float volume);
