// The OpenAL extension types the sound engine names, for the browser's OpenAL,
// which ships no extension header. The engine looks the extensions up by name and
// falls back when the browser lacks them (it does).
#pragma once

#include <AL/al.h>
#include <stdint.h>

typedef void (*PFNALBUFFERDATASTATICPROC)(const ALint buffer, ALenum format, ALvoid* data, ALsizei size,
                                          ALsizei freq);

// The loopback device that video export mixes through; the browser never has it.
#include <AL/alc.h>

#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_FLOAT_SOFT 0x1406
#define ALC_STEREO_SOFT 0x1501
#define ALC_HRTF_SOFT 0x1992
// The output limiter, asked for where a device offers it; the browser's never does.
#define ALC_OUTPUT_LIMITER_SOFT 0x199A
typedef ALCdevice*(*LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar* deviceName);
typedef ALCboolean(*LPALCISRENDERFORMATSUPPORTEDSOFT)(ALCdevice* device, ALCsizei freq,
                                                                   ALCenum channels, ALCenum type);
typedef void(*LPALCRENDERSAMPLESSOFT)(ALCdevice* device, ALCvoid* buffer, ALCsizei samples);

// The music stream's sample format (the browser has AL_EXT_float32) and the latency
// query it asks for (the browser lacks AL_SOFT_source_latency).
#define AL_FORMAT_MONO_FLOAT32 0x10010
#define AL_SAMPLE_OFFSET_LATENCY_SOFT 0x1200
typedef int64_t ALint64SOFT;
typedef void (*LPALGETSOURCEI64VSOFT)(ALuint source, ALenum param, ALint64SOFT* values);
