// vespera_resgen: draws the show's 19 pictures and synthesizes its 11 sounds into one folder.
// Usage: vespera_resgen DIR
//        vespera_resgen --page DIR
// --page writes them as the web page carries them: DIR/Resources/ holds the pictures as
// uncompressed PNG (the server's transfer compression packs them; the page's decoder only copies)
// and each sound as a CAF file of no samples, and DIR/sounds/ holds the sounds as WAV, which the
// page's build encodes and the page loads after its first frame into those empty files.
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
constexpr size_t kSoundCount = 11;

// The address as a person reads it: without its scheme.
std::string ReadableAddress(const std::string& url)
{
    const size_t scheme = url.find("://");
    return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

bool WriteAll(const std::string& folder, bool page)
{
    std::error_code ignored;
    const std::string pictureFolder = page ? folder + "/Resources" : folder;
    const std::string soundFolder = page ? folder + "/sounds" : folder;
    std::filesystem::create_directories(pictureFolder, ignored);
    std::filesystem::create_directories(soundFolder, ignored);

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
    const auto writePicture = page ? WriteStoredFlippedPng : WriteFlippedPng;
    for (const Picture& picture : pictures)
        if (!writePicture(picture.raster, pictureFolder + "/" + picture.file, error)) break;
    for (const Sound& sound : sounds) {
        if (!error.empty()) break;
        const std::string caf = pictureFolder + "/" + sound.name + ".caf";
        if (!page) {
            WriteCaf(sound.samples, kSoundSampleRate, caf, error);
        } else if (WriteCaf({}, kSoundSampleRate, caf, error)) {
            WriteSoundFile(EncodeWav(sound.samples, kSoundSampleRate), soundFolder + "/" + sound.name + ".wav", error);
        }
    }
    if (!error.empty()) std::fprintf(stderr, "vespera_resgen: %s\n", error.c_str());
    return error.empty();
}

} // namespace

int main(int argc, char** argv)
{
    const bool page = argc == 3 && std::string(argv[1]) == "--page";
    if (argc != 2 && !page) {
        std::fprintf(stderr, "usage: %s [--page] DIR\n", argv[0]);
        return 2;
    }
    return WriteAll(argv[argc - 1], page) ? 0 : 1;
}
