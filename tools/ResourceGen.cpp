// vespera_resgen: draws the show's 16 pictures and synthesizes its 5 sounds into one folder.
// Usage: vespera_resgen --out DIR --version X.Y.Z --web-address URL
// Every run writes the same bytes for the same arguments.

#include "CafWriter.h"
#include "Pictures.h"
#include "Sounds.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kPictureCount = 16;
constexpr size_t kSoundCount = 5;

struct Options {
    std::string out, version, webAddress;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--out")) options.out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--version")) options.version = argv[i + 1];
        else if (!std::strcmp(argv[i], "--web-address")) options.webAddress = argv[i + 1];
        else return false;
    }
    return argc % 2 == 1 && !options.out.empty() && !options.version.empty() && !options.webAddress.empty();
}

// The address as a person reads it: without its scheme.
std::string ReadableAddress(const std::string& url)
{
    const size_t scheme = url.find("://");
    return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

bool WriteAll(const Options& options)
{
    std::error_code ignored;
    std::filesystem::create_directories(options.out, ignored);

    std::vector<Picture> pictures = DrawGlows();
    auto append = [&pictures](std::vector<Picture> more) {
        for (Picture& picture : more) pictures.push_back(std::move(picture));
    };
    append(DrawButtons());
    append(DrawScreens(options.version, ReadableAddress(options.webAddress)));
    const std::vector<Sound> sounds = SynthesizeSounds();
    if (pictures.size() != kPictureCount || sounds.size() != kSoundCount) {
        std::fprintf(stderr, "vespera_resgen: made %zu pictures and %zu sounds\n", pictures.size(), sounds.size());
        return false;
    }

    std::string error;
    for (const Picture& picture : pictures)
        if (!WriteFlippedPng(picture.raster, options.out + "/" + picture.file, error)) break;
    if (error.empty())
        for (const Sound& sound : sounds)
            if (!WriteCaf(sound.samples, kSoundSampleRate, options.out + "/" + sound.name + ".caf", error)) break;
    if (!error.empty()) std::fprintf(stderr, "vespera_resgen: %s\n", error.c_str());
    return error.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --out DIR --version X.Y.Z --web-address URL\n", argv[0]);
        return 2;
    }
    return WriteAll(options) ? 0 : 1;
}
