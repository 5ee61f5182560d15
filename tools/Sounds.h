// The show's five sounds, synthesized from fixed seeds so every build gives the same samples.
// They are played at a pitch of 0.3 to 0.5 (the click at 1.0), so each is written about two and a
// half times higher and shorter than it is heard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr double kSoundSampleRate = 44100.0;

struct Sound {
    std::string name;  // resource name without the ".caf" extension
    std::vector<int16_t> samples;  // mono
};

std::vector<Sound> SynthesizeSounds();
