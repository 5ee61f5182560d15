// The OpenAL extension types the sound engine names, for the browser's OpenAL,
// which ships no extension header. The engine looks the extensions up by name and
// falls back when the browser lacks them (it does).
#pragma once

#include <AL/al.h>

typedef void (*PFNALBUFFERDATASTATICPROC)(const ALint buffer, ALenum format, ALvoid* data, ALsizei size,
                                          ALsizei freq);
