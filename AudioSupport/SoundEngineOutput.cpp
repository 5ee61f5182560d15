// Where the engine's mix goes: the sound card, or OpenAL Soft's loopback device,
// which mixes only when asked and hands the samples back.
#include "AudioSupport/SoundEngineInternal.h"

#include <AL/alext.h>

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
  return sOpenALObject && sOpenALObject->context && sOpenALObject->renderedOutput;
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

const ALCint* OutputContextAttributes(bool rendered) {
  // No HRTF: the file's stereo is the plain panned mix, the same on every machine.
  static ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                ALC_FREQUENCY, 0, ALC_HRTF_SOFT, ALC_FALSE, 0};
  if (!rendered) return nullptr;
  attributes[5] = sRenderedRate;
  return attributes;
}

void SoundEngine_UseRenderedOutput(int sampleRate) {
  sRenderedRate = sampleRate > 0 ? sampleRate : 0;
}

SoundEngineStatus SoundEngine_RenderOutput(float* samples, int frames) {
  if (!OnLoopback()) return kSoundEngineNoDevice;
  Loopback().render(sOpenALObject->device, samples, frames);
  return alcGetError(sOpenALObject->device);
}
