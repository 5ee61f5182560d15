// The page carries the show's sounds as empty files and fetches them after its first
// frame (Platform/web/vespera-load.js); once it has written them, it calls this, and
// the effects made from the empty files read them again. Between two frames, as every
// page event comes.
#include "AudioSupport/SoundEngine.h"

#include <emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE void vespera_sounds_arrived() { SoundEngine_ReloadEffects(); }
