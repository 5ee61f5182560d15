// OpenAL extension look-ups in a browser build. The browser's OpenAL has none of the
// extensions the sound engine asks for by name (it falls back to the standard calls
// when a look-up comes back empty), but the runtime's own look-up reports every
// miss as a console error. This one answers the same, quietly: nothing.
#include <AL/al.h>
#include <AL/alc.h>

extern "C" void* alcGetProcAddress(ALCdevice*, const ALCchar*) { return nullptr; }
extern "C" void* alGetProcAddress(const ALchar*) { return nullptr; }
