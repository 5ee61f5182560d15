// The generated pictures and sounds in the build's Resources/ folder: present, decodable, shaped
// as the show draws them. The sound files are checked by a chunk walk of their own, independent of
// the generator's writer, and the shell sounds by simple measures of what a listener hears.

#include "SoundAttack.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ResourcePath(const std::string& file) { return std::string(VESPERA_RESOURCES_DIR) + "/" + file; }

bool PowerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

struct DecodedPng {
    bool ok = false;
    unsigned width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> rgba;  // as stored: the show's upside-down order, top row first

    // Alpha of stored pixel (x, y).
    int AlphaAt(unsigned x, unsigned y) const { return rgba[(size_t(y) * width + x) * 4 + 3]; }
};

DecodedPng DecodePng(const std::string& path)
{
    DecodedPng out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    out.width = image.width;
    out.height = image.height;
    png_image_free(&image);
    return out;
}

enum class Ground {
    Any,          // the backdrop: drawn with blending off
    Transparent,  // a glyph or sprite: clear corners
    Screen,       // a full-screen overlay: clear outside the part the screen shows
};

struct PictureCase {
    const char* file;
    unsigned minWidth, minHeight;
    Ground ground;
};

const PictureCase kPictures[] = {
    {"Sprite.png", 32, 32, Ground::Transparent},
    {"Sprite2.png", 32, 32, Ground::Transparent},
    {"Rocket.png", 512, 512, Ground::Any},
    {"backdrop_left.png", 512, 512, Ground::Any},
    {"backdrop_right.png", 512, 512, Ground::Any},
    {"bar.png", 256, 32, Ground::Any},
    {"sound_on.png", 64, 64, Ground::Transparent},
    {"sound_off.png", 64, 64, Ground::Transparent},
    {"camera_lock.png", 64, 64, Ground::Transparent},
    {"camera_unlock.png", 64, 64, Ground::Transparent},
    {"time_7.png", 64, 64, Ground::Transparent},
    {"time_9.png", 64, 64, Ground::Transparent},
    {"time_12.png", 64, 64, Ground::Transparent},
    {"info.png", 64, 64, Ground::Transparent},
    {"play.png", 64, 64, Ground::Transparent},
    {"pause.png", 64, 64, Ground::Transparent},
    {"help.png", 512, 512, Ground::Screen},
    {"help_touch.png", 512, 512, Ground::Screen},
    {"splash_screen.png", 512, 512, Ground::Screen},
};

// A full-screen overlay picture spans 32 × 32 units of 16 points; the screen (320 × 480 points)
// shows its left 20 units and its lower 30. Stored upside down, the lower 30 are the first rows.
bool OnScreen(const DecodedPng& png, unsigned x, unsigned storedRow)
{
    return x * 32 < png.width * 20 && storedRow * 32 < png.height * 30;
}

// The stored pixel under a screen point (origin top left, y down).
int ScreenAlpha(const DecodedPng& png, double x, double y)
{
    const double uprightRow = (y + 32.0) * png.height / 512.0;
    return png.AlphaAt(unsigned(x * png.width / 512.0), png.height - 1 - unsigned(uprightRow));
}

TEST(ResourcesTest, PicturesDecodeWithPowerOfTwoSizesAlphaAndClearGround)
{
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.file);
        const DecodedPng png = DecodePng(ResourcePath(c.file));
        ASSERT_TRUE(png.ok);
        EXPECT_TRUE(png.hasAlpha);
        EXPECT_TRUE(PowerOfTwo(png.width) && PowerOfTwo(png.height)) << png.width << " x " << png.height;
        EXPECT_GE(png.width, c.minWidth);
        EXPECT_GE(png.height, c.minHeight);

        unsigned shown = 0, hiddenInk = 0;
        for (unsigned y = 0; y < png.height; ++y)
            for (unsigned x = 0; x < png.width; ++x) {
                const bool visible = c.ground != Ground::Screen || OnScreen(png, x, y);
                if (png.AlphaAt(x, y) == 0) continue;
                (visible ? shown : hiddenInk) += 1;
            }
        EXPECT_GT(shown, 0u) << "nothing to see";
        EXPECT_EQ(hiddenInk, 0u) << "content where the screen never shows it";
        if (c.ground == Ground::Transparent) {
            for (unsigned corner = 0; corner < 4; ++corner)
                EXPECT_EQ(png.AlphaAt(corner % 2 ? png.width - 1 : 0, corner / 2 ? png.height - 1 : 0), 0) << corner;
        }
    }
}

// The keys' two lines, between y = 366 and 398 points, are for a keyboard's help only.
TEST(ResourcesTest, OnlyTheKeyboardsHelpNamesTheKeys)
{
    const struct {
        const char* file;
        bool keys;
    } kHelps[] = {{"help.png", true}, {"help_touch.png", false}};
    for (const auto& help : kHelps) {
        const DecodedPng png = DecodePng(ResourcePath(help.file));
        ASSERT_TRUE(png.ok) << help.file;
        int ink = 0;
        for (double y = 366.0; y < 398.0; y += 1.0)
            for (double x = 1.0; x < 320.0; x += 1.0) ink += ScreenAlpha(png, x, y) > 64;
        if (help.keys)
            EXPECT_GT(ink, 500) << help.file;
        else
            EXPECT_EQ(ink, 0) << help.file;
    }
}

TEST(ResourcesTest, OverlayScreensAreStoredUpsideDown)
{
    // The web page button sits over 50 < x < 270, 418 < y < 448 points; a little above it is
    // the gap between the credits and the button, where nothing is drawn.
    const DecodedPng splash = DecodePng(ResourcePath("splash_screen.png"));
    ASSERT_TRUE(splash.ok);
    for (double x : {60.0, 160.0, 260.0}) {
        EXPECT_GT(ScreenAlpha(splash, x, 433.0), 128) << x;
        EXPECT_EQ(ScreenAlpha(splash, x, 412.0), 0) << x;
    }
    // The help pictures leave the bar (y > 440) free for the buttons drawn over it.
    for (const char* file : {"help.png", "help_touch.png"}) {
        const DecodedPng help = DecodePng(ResourcePath(file));
        ASSERT_TRUE(help.ok) << file;
        for (double x = 1.0; x < 320.0; x += 4.0) EXPECT_EQ(ScreenAlpha(help, x, 460.0), 0) << file << " " << x;
    }
}

// What a Core Audio Format reader needs to know of one file.
struct CafFacts {
    std::string error;
    double sampleRate = 0;
    std::string format;
    uint32_t flags = 0, bytesPerPacket = 0, framesPerPacket = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

uint64_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + size_t(i)];
    return value;
}

CafFacts ReadCaf(const std::string& path)
{
    CafFacts facts;
    auto fail = [&facts](const std::string& why) {
        facts.error = why;
        return facts;
    };
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "caff", 4) != 0 || BigEndian(bytes, 4, 2) != 1)
        return fail("no caff header, version 1");
    bool haveDesc = false, haveData = false;
    for (size_t at = 8; at < bytes.size();) {
        if (bytes.size() - at < 12) return fail("truncated chunk header");
        const std::string type(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        const uint64_t size = BigEndian(bytes, at + 4, 8);
        at += 12;
        if (size > bytes.size() - at) return fail(type + " chunk runs past the end");
        if (type == "desc") {
            if (size != 32) return fail("desc chunk of " + std::to_string(size) + " bytes");
            const uint64_t rateBits = BigEndian(bytes, at, 8);
            std::memcpy(&facts.sampleRate, &rateBits, 8);
            facts.format.assign(bytes.begin() + long(at) + 8, bytes.begin() + long(at) + 12);
            facts.flags = uint32_t(BigEndian(bytes, at + 12, 4));
            facts.bytesPerPacket = uint32_t(BigEndian(bytes, at + 16, 4));
            facts.framesPerPacket = uint32_t(BigEndian(bytes, at + 20, 4));
            facts.channels = uint32_t(BigEndian(bytes, at + 24, 4));
            facts.bits = uint32_t(BigEndian(bytes, at + 28, 4));
            haveDesc = true;
        } else if (type == "data") {
            if (!haveDesc) return fail("data before desc");
            if (size < 4 || (size - 4) % 2 != 0) return fail("odd data chunk");
            for (size_t i = at + 4; i + 1 < at + size; i += 2)
                facts.samples.push_back(int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8))));
            haveData = true;
        }
        at += size;
    }
    return haveDesc && haveData ? facts : fail("missing desc or data chunk");
}

struct SoundCase {
    const char* name;
    double shortest, longest;  // s, as written
    double lowestPitch;        // the show plays it at this pitch or higher
};

const SoundCase kSounds[] = {
    // The classic show's, written higher and shorter than they are heard.
    {"my_launch", 0.03, 1.5, 0.3},
    {"arrow_fly_by_10", 0.03, 1.5, 0.3},
    {"tank_fire04", 0.03, 1.5, 0.3},
    {"tank_fire05", 0.03, 1.5, 0.3},
    {"smoothbutton1", 0.03, 1.5, 1.0},
    // The shells', written as heard at pitch 1.0; a big shell's boom is played lower.
    {"shell_boom", 1.5, 3.0, 0.6},
    {"crackle", 1.4, 2.5, 1.0},
    {"whistle", 2.0, 3.0, 1.0},
    // The calm mode's, in the bangs' slots and so at their pitches.
    {"soft_thump", 0.5, 1.5, 0.3},
    {"soft_crackle", 1.0, 2.5, 1.0},
    {"soft_whoosh", 0.5, 1.5, 0.3},
};

TEST(ResourcesTest, SoundsAreShortCleanLittleEndianMonoPcm)
{
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.name);
        const CafFacts caf = ReadCaf(ResourcePath(std::string(c.name) + ".caf"));
        ASSERT_EQ(caf.error, "");
        EXPECT_EQ(caf.sampleRate, 44100.0);
        EXPECT_EQ(caf.format, "lpcm");
        EXPECT_EQ(caf.flags, 2u) << "little-endian integer samples";
        EXPECT_EQ(caf.bytesPerPacket, 2u);
        EXPECT_EQ(caf.framesPerPacket, 1u);
        EXPECT_EQ(caf.channels, 1u);
        EXPECT_EQ(caf.bits, 16u);

        const double seconds = caf.samples.size() / 44100.0;
        EXPECT_GT(seconds, c.shortest);
        EXPECT_LT(seconds, c.longest) << "played at pitch " << c.lowestPitch << " it would last "
                                      << seconds / c.lowestPitch << " s";
        ASSERT_FALSE(caf.samples.empty());
        double sum = 0;
        int peak = 0;
        for (int16_t s : caf.samples) {
            sum += s;
            peak = std::max(peak, std::abs(int(s)));
        }
        EXPECT_LT(peak, 32767) << "clipped";
        EXPECT_GT(peak, 32768 / 4) << "too quiet to sit with the others";
        EXPECT_LT(std::fabs(sum / caf.samples.size()), 32768 * 1e-3) << "DC offset";
        EXPECT_LE(std::abs(int(caf.samples.front())), 64) << "click at the start";
        EXPECT_LE(std::abs(int(caf.samples.back())), 64) << "click at the end";
    }
    EXPECT_NE(ReadCaf(ResourcePath("tank_fire04.caf")).samples, ReadCaf(ResourcePath("tank_fire05.caf")).samples)
        << "the two bursts must differ";
}

// Samples of one generated sound; empty (with a failure) when the file does not parse.
std::vector<int16_t> SoundSamples(const std::string& name)
{
    const CafFacts caf = ReadCaf(ResourcePath(name + ".caf"));
    EXPECT_EQ(caf.error, "") << name;
    EXPECT_EQ(caf.sampleRate, 44100.0) << name;
    return caf.samples;
}

int Peak(const std::vector<int16_t>& samples)
{
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Root mean square of the samples from `from` to `to` seconds.
double Level(const std::vector<int16_t>& samples, double from, double to)
{
    const size_t first = size_t(from * 44100.0), last = std::min(samples.size(), size_t(to * 44100.0));
    double sum = 0;
    for (size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

// Share of the energy from `from` seconds on that passes two one-pole low-passes at `cutoff` Hz.
double LowShare(const std::vector<int16_t>& samples, double from, double cutoff)
{
    const double a = 1.0 - std::exp(-2.0 * M_PI * cutoff / 44100.0);
    double y1 = 0, y2 = 0, low = 0, rest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        y1 += a * (samples[i] - y1);
        y2 += a * (y1 - y2);
        if (i < size_t(from * 44100.0)) continue;
        low += y2 * y2;
        rest += (samples[i] - y2) * (samples[i] - y2);
    }
    return low / (low + rest);
}

// A run of samples louder than a threshold, with no quiet gap of 3 ms inside it.
struct Pop {
    size_t first, last;
};

std::vector<Pop> Pops(const std::vector<int16_t>& samples, double threshold)
{
    const size_t gap = size_t(0.003 * 44100.0);
    std::vector<Pop> pops;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) <= threshold) continue;
        if (pops.empty() || i - pops.back().last >= gap)
            pops.push_back({i, i});
        else
            pops.back().last = i;
    }
    return pops;
}

// Zero crossings per second from `from` to `to` seconds: twice the frequency of a narrow tone.
double CrossingRate(const std::vector<int16_t>& samples, double from, double to)
{
    const size_t first = size_t(from * 44100.0), last = std::min(samples.size(), size_t(to * 44100.0));
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / (double(last - first) / 44100.0);
}

TEST(ResourcesTest, ShellBoomIsASharpCrackThenALowRumbleThatRollsAway)
{
    const std::vector<int16_t> boom = SoundSamples("shell_boom");
    ASSERT_FALSE(boom.empty());
    const int peak = Peak(boom);
    const auto loud =
        std::find_if(boom.begin(), boom.end(), [peak](int16_t s) { return 2 * std::abs(int(s)) >= peak; });
    EXPECT_LT(double(loud - boom.begin()) / 44100.0, 0.002) << "the crack comes at once, not after a soft swell";
    EXPECT_GT(LowShare(boom, 0.05, 400.0), 0.8) << "after the crack the energy is in the rumble";
    const double early = Level(boom, 0.1, 0.3), second = Level(boom, 0.9, 1.1), late = Level(boom, 1.9, 2.1);
    EXPECT_GT(early, second);
    EXPECT_GT(second, late);
    EXPECT_GT(second, 32768.0 * std::pow(10.0, -50.0 / 20.0)) << "the rumble is still heard after a second";
}

TEST(ResourcesTest, CrackleIsAShowerOfShortPopsThinningOut)
{
    const std::vector<int16_t> crackle = SoundSamples("crackle");
    ASSERT_FALSE(crackle.empty());
    const std::vector<Pop> pops = Pops(crackle, 0.1 * Peak(crackle));
    ASSERT_GT(pops.size(), 40u);
    std::vector<double> lengths;
    size_t early = 0;
    for (const Pop& pop : pops) {
        lengths.push_back(double(pop.last - pop.first) / 44100.0);
        early += pop.first < crackle.size() / 2;
    }
    std::nth_element(lengths.begin(), lengths.begin() + long(lengths.size() / 2), lengths.end());
    EXPECT_LT(lengths[lengths.size() / 2], 0.003) << "a typical pop is a click of a few ms";
    EXPECT_GT(early, pops.size() - early) << "denser at first";
    EXPECT_LT(LowShare(crackle, 0.05, 400.0), 0.1) << "the pops snap; they do not thump";
}

TEST(ResourcesTest, WhistleSlidesUpFromAboutNineHundredToTwoThousandHertz)
{
    const std::vector<int16_t> whistle = SoundSamples("whistle");
    ASSERT_FALSE(whistle.empty());
    const double quarter = whistle.size() / 44100.0 / 4.0;
    const double first = CrossingRate(whistle, 0.0, quarter) / 2.0;
    const double last = CrossingRate(whistle, 3.0 * quarter, 4.0 * quarter) / 2.0;
    EXPECT_GT(first, 800.0);
    EXPECT_LT(first, 1300.0);
    EXPECT_GT(last, 1700.0);
    EXPECT_LT(last, 2400.0);
    EXPECT_GT(last, 1.6 * first);
}

// Each soft sound of the calm mode against the bang whose slot it takes: far under its
// peak, and rising far less steeply (at the pitch both play at, which scales both alike).
TEST(ResourcesTest, TheCalmSoundsSwellInFarUnderTheBangsTheyReplace)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"soft_thump", "tank_fire04"}, {"soft_thump", "tank_fire05"}, {"soft_thump", "shell_boom"},
        {"soft_crackle", "crackle"},   {"soft_whoosh", "arrow_fly_by_10"},
    };
    const auto attackOf = [](const char* name) {
        const std::vector<int16_t> samples = SoundSamples(name);
        std::vector<float> scaled(samples.begin(), samples.end());
        for (float& s : scaled) s /= 32768.0f;
        return AttackOf(scaled, 1, 44100);
    };
    for (const auto& [soft, bang] : pairs) {
        SCOPED_TRACE(std::string(soft) + " for " + bang);
        const SoundAttack calm = attackOf(soft), loud = attackOf(bang);
        EXPECT_LT(calm.peak, 0.45 * loud.peak);
        EXPECT_LT(calm.steepest, 0.3 * loud.steepest) << calm.steepest << " against " << loud.steepest;
    }
}

} // namespace
