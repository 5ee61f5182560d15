// Hand-built Core Audio Format files for the sound tests: any chunk layout, any
// description, sizes that lie; written into a temporary folder of the test run.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace caftest {

typedef std::vector<uint8_t> Bytes;

// On-disk CAF linear PCM flags.
constexpr uint32_t kDiskFloat = 1;
constexpr uint32_t kDiskLittleEndian = 2;

struct Desc {
  double rate = 44100.0;
  const char* format = "lpcm";
  uint32_t flags = kDiskLittleEndian;
  uint32_t bytesPerPacket = 2;
  uint32_t framesPerPacket = 1;
  uint32_t channels = 1;
  uint32_t bits = 16;
};

// A packed integer PCM description.
inline Desc Pcm(uint32_t bits, uint32_t channels, bool littleEndian = true, double rate = 44100.0) {
  return Desc{rate, "lpcm", littleEndian ? kDiskLittleEndian : 0u, bits / 8 * channels, 1, channels, bits};
}

inline void Put32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

inline void Put64(Bytes& out, uint64_t value) {
  Put32(out, uint32_t(value >> 32));
  Put32(out, uint32_t(value));
}

inline void PutCode(Bytes& out, const char* code) {
  out.insert(out.end(), code, code + 4);
}

inline Bytes FileHeader(uint16_t version = 1) {
  Bytes out;
  PutCode(out, "caff");
  out.push_back(uint8_t(version >> 8));
  out.push_back(uint8_t(version));
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Appends a chunk whose size field says `size` (the body's length unless given).
inline void Chunk(Bytes& file, const char* type, const Bytes& body, std::optional<int64_t> size = {}) {
  PutCode(file, type);
  Put64(file, uint64_t(size ? *size : int64_t(body.size())));
  file.insert(file.end(), body.begin(), body.end());
}

inline Bytes DescBody(const Desc& desc) {
  Bytes body;
  uint64_t rateBits;
  std::memcpy(&rateBits, &desc.rate, sizeof rateBits);
  Put64(body, rateBits);
  PutCode(body, desc.format);
  for (uint32_t field : {desc.flags, desc.bytesPerPacket, desc.framesPerPacket, desc.channels, desc.bits})
    Put32(body, field);
  return body;
}

// The data chunk's body: the edit count, then the audio bytes.
inline Bytes DataBody(const Bytes& audio) {
  Bytes body;
  Put32(body, 0);
  body.insert(body.end(), audio.begin(), audio.end());
  return body;
}

// A well-formed file: header, desc, data.
inline Bytes MakeCaf(const Desc& desc, const Bytes& audio) {
  Bytes file = FileHeader();
  Chunk(file, "desc", DescBody(desc));
  Chunk(file, "data", DataBody(audio));
  return file;
}

inline Bytes Pcm16LE(const std::vector<int16_t>& samples) {
  Bytes out;
  for (int16_t s : samples) {
    out.push_back(uint8_t(uint16_t(s)));
    out.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return out;
}

// A sine of `seconds` at `amplitude` (0..1 of full scale).
inline std::vector<int16_t> Tone(double hz, double seconds, double amplitude, double rate = 44100.0) {
  std::vector<int16_t> samples(size_t(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate)));
  return samples;
}

inline Bytes ToneFile(double hz, double seconds, double amplitude, double rate = 44100.0) {
  return MakeCaf(Pcm(16, 1, true, rate), Pcm16LE(Tone(hz, seconds, amplitude, rate)));
}

// This process's scratch folder, removed when the process ends.
inline const std::filesystem::path& TempDir() {
  static const std::filesystem::path* dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespera-audio-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();  // never fall back to a shared folder we would remove
    auto* made = new std::filesystem::path(pattern);  // outlives the exit handler below
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(TempDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

inline std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  std::filesystem::path path = TempDir() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

}  // namespace caftest
