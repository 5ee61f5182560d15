// The show's sounds, synthesized from fixed seeds so every build gives the same samples.
// The classic show's five are played at a pitch of 0.3 to 0.5 (the click at 1.0), so each is
// written about two and a half times higher and shorter than it is heard. The shell sounds (boom,
// crackle, whistle) are written as heard at pitch 1.0; a bigger shell plays its boom lower, down to
// about 0.6, which makes it deeper and longer. The calm mode's soft sounds (thump, crackle,
// whoosh) take the bangs' slots and so their pitches.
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
