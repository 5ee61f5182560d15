// Core Audio Format output: 16-bit little-endian linear PCM, mono, one `desc` chunk and one
// `data` chunk, all chunk fields big-endian as the format requires.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The complete file image for the given samples.
std::vector<uint8_t> EncodeCaf(const std::vector<int16_t>& samples, double sampleRate);

// Writes EncodeCaf's bytes to `path`. Returns false with a message in `error` on failure.
bool WriteCaf(const std::vector<int16_t>& samples, double sampleRate, const std::string& path,
              std::string& error);
