// Core Audio Format output: 16-bit little-endian linear PCM, mono, one `desc` chunk and one
// `data` chunk, all chunk fields big-endian as the format requires. WAV output of the same
// samples, for the web page's encoders and browsers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The complete file image for the given samples.
std::vector<uint8_t> EncodeCaf(const std::vector<int16_t>& samples, double sampleRate);

// The same samples as a 16-bit mono WAV file.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, double sampleRate);

// Writes a file's bytes to `path`. Returns false with a message in `error` on failure.
bool WriteSoundFile(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error);

// Writes EncodeCaf's bytes to `path`. Returns false with a message in `error` on failure.
bool WriteCaf(const std::vector<int16_t>& samples, double sampleRate, const std::string& path,
              std::string& error);
