/*
 * Builds complete CAF and WAV images in memory from one set of mono 16-bit samples, then writes
 * finished bytes to disk in a separate step. The encoders append fields strictly in file order, so
 * each chunk size is worked out from the sample count before its data follows. Both formats store
 * samples low byte first, but CAF's own fields go high byte first.
 */
#include "CafWriter.h"

#include <cstdio>
#include <cstring>

namespace {

// The `desc` chunk's flag for samples stored little-endian on disk.
constexpr uint32_t kLittleEndianFlag = 2;

void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    // Starts at the highest byte kept: 0x0102 in 2 bytes gives 01, 02. Bits above the requested
    // width are dropped.
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    // Copies exactly four characters without a terminator, so a shorter tag needs padding, as in
    // "fmt ".
    out.insert(out.end(), tag, tag + 4);
}

void PutChunkHeader(std::vector<uint8_t>& out, const char* tag, uint64_t size)
{
    PutTag(out, tag);
    PutBigEndian(out, size, 8);
}

} // namespace

std::vector<uint8_t> EncodeCaf(const std::vector<int16_t>& samples, double sampleRate)
{
    std::vector<uint8_t> out;
    // 8 bytes of file header, 12 + 32 for `desc`, 12 for the `data` header and 4 for the edit
    // count make 68.
    out.reserve(68 + samples.size() * 2);
    PutTag(out, "caff");
    PutBigEndian(out, 1, 2);  // file version
    PutBigEndian(out, 0, 2);  // file flags

    PutChunkHeader(out, "desc", 32);
    // The double's bits go through an integer so that shifts can order its bytes, whatever the
    // host's order.
    uint64_t rateBits;
    std::memcpy(&rateBits, &sampleRate, 8);
    PutBigEndian(out, rateBits, 8);
    PutTag(out, "lpcm");
    PutBigEndian(out, kLittleEndianFlag, 4);
    PutBigEndian(out, 2, 4);   // bytes per packet
    PutBigEndian(out, 1, 4);   // frames per packet
    PutBigEndian(out, 1, 4);   // channels per frame
    PutBigEndian(out, 16, 4);  // bits per channel

    // The size covers the edit count too: 100 samples give 204.
    PutChunkHeader(out, "data", 4 + uint64_t(samples.size()) * 2);
    PutBigEndian(out, 0, 4);  // edit count
    for (int16_t s : samples) {
        const uint16_t bits = uint16_t(s);
        out.push_back(uint8_t(bits & 0xff));
        out.push_back(uint8_t(bits >> 8));
    }
    return out;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, double sampleRate)
{
    std::vector<uint8_t> out;
    const auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2), rate = uint32_t(sampleRate);
    PutTag(out, "RIFF");
    // Counts everything after this field: 4 for "WAVE", 24 for the format chunk and 8 for the data
    // header, plus the samples.
    put(36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    put(16, 4);
    put(1, 2);         // linear PCM
    put(1, 2);         // mono
    put(rate, 4);
    put(rate * 2, 4);  // bytes a second
    put(2, 2);         // bytes a frame
    put(16, 2);        // bits a sample
    PutTag(out, "data");
    put(dataBytes, 4);
    for (int16_t s : samples) put(uint16_t(s), 2);
    return out;
}

bool WriteSoundFile(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the test so the file is closed even after a short write; buffered
    // bytes may fail only here.
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteCaf(const std::vector<int16_t>& samples, double sampleRate, const std::string& path,
              std::string& error)
{
    return WriteSoundFile(EncodeCaf(samples, sampleRate), path, error);
}
