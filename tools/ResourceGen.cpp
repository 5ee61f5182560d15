// vespera_resgen: draws the show's 19 pictures and synthesizes its 8 sounds into one folder.
// Usage: vespera_resgen DIR
// The version and the web address come in as compile definitions, so a change to either
// rebuilds the tool and with it the resources. Every run writes the same bytes.

#include "CafWriter.h"
#include "Pictures.h"
#include "Sounds.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kPictureCount = 19;
constexpr size_t kSoundCount = 8;

// The address as a person reads it: without its scheme.
std::string ReadableAddress(const std::string& url)
{
    const size_t scheme = url.find("://");
    return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

bool WriteAll(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    std::vector<Picture> pictures = DrawGlows();
    auto append = [&pictures](std::vector<Picture> more) {
        for (Picture& picture : more) pictures.push_back(std::move(picture));
    };
    append(DrawButtons());
    append(DrawScreens(VESPERA_VERSION, ReadableAddress(VESPERA_WEB_ADDRESS)));
    const std::vector<Sound> sounds = SynthesizeSounds();
    if (pictures.size() != kPictureCount || sounds.size() != kSoundCount) {
        std::fprintf(stderr, "vespera_resgen: made %zu pictures and %zu sounds\n", pictures.size(), sounds.size());
        return false;
    }

    std::string error;
    for (const Picture& picture : pictures)
        if (!WriteFlippedPng(picture.raster, folder + "/" + picture.file, error)) break;
    if (error.empty())
        for (const Sound& sound : sounds)
            if (!WriteCaf(sound.samples, kSoundSampleRate, folder + "/" + sound.name + ".caf", error)) break;
    if (!error.empty()) std::fprintf(stderr, "vespera_resgen: %s\n", error.c_str());
    return error.empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    return WriteAll(argv[1]) ? 0 : 1;
}
