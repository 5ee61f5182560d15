// Where the engine's mix goes: the sound card, or OpenAL Soft's loopback device,
// which mixes only when asked and hands the samples back.
#include "AudioSupport/SoundEngineInternal.h"

#include <AL/alext.h>

#include <algorithm>

namespace {

int sRenderedRate = 0;  // 0: the sound card

struct LoopbackEntryPoints {
  LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT supported = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
};

// Looked up by name: the extension belongs to the library, not to a device.
const LoopbackEntryPoints& Loopback() {
  static const LoopbackEntryPoints points = [] {
    LoopbackEntryPoints p;
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return p;
    p.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    p.supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    p.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return p;
  }();
  return points;
}

bool OnLoopback() {
  return sOpenALObject && sOpenALObject->context && sOpenALObject->renderedOutput && sOpenALObject->renderedLimiter;
}

}  // namespace

ALCdevice* OpenOutputDevice(bool* rendered) {
  *rendered = sRenderedRate > 0;
  if (sRenderedRate == 0) return alcOpenDevice(nullptr);
  const LoopbackEntryPoints& loopback = Loopback();
  if (!loopback.open || !loopback.supported || !loopback.render) return nullptr;
  ALCdevice* device = loopback.open(nullptr);
  if (device && !loopback.supported(device, sRenderedRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    return nullptr;
  }
  return device;
}

std::vector<ALCint> OutputContextAttributes(ALCdevice* device, bool rendered) {
  std::vector<ALCint> attributes;
  // No HRTF: the file's stereo is the plain panned mix, the same on every machine.
  if (rendered)
    attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                  ALC_FREQUENCY, sRenderedRate, ALC_HRTF_SOFT, ALC_FALSE};
  // Asked for, not left to the library: it takes it by itself only for whole-number output.
  if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter"))
    attributes.insert(attributes.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE});
  attributes.push_back(0);
  return attributes;
}

int RenderedSampleRate() {
  return sRenderedRate;
}

void SoundEngine_UseRenderedOutput(int sampleRate) {
  sRenderedRate = sampleRate > 0 ? sampleRate : 0;
}

SoundEngineStatus SoundEngine_RenderOutput(float* samples, int frames) {
  if (!OnLoopback()) return kSoundEngineNoDevice;
  // The music's queue is topped up before each piece, and a piece is never longer
  // than one of its blocks: however long the render, the music never runs dry.
  MusicStream* music = sOpenALObject->music.get();
  for (int done = 0; done < frames;) {
    int piece = frames - done;
    if (music) {
      if (OSStatus status = music->Refill()) return status;
      piece = std::min(piece, music->BlockFrames());
    }
    Loopback().render(sOpenALObject->device, samples + 2 * size_t(done), piece);
    if (ALCenum error = alcGetError(sOpenALObject->device)) return error;
    done += piece;
  }
  sOpenALObject->renderedLimiter->Process(samples, frames);
  return 0;
}
