// The generated pictures and sounds in the build's Resources/ folder: present, decodable, shaped
// as the show draws them. The sound files are checked by a chunk walk of their own, independent of
// the generator's writer.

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
    // The help picture leaves the bar (y > 440) free for the buttons drawn over it.
    const DecodedPng help = DecodePng(ResourcePath("help.png"));
    ASSERT_TRUE(help.ok);
    for (double x = 1.0; x < 320.0; x += 4.0) EXPECT_EQ(ScreenAlpha(help, x, 460.0), 0) << x;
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

TEST(ResourcesTest, SoundsAreShortCleanLittleEndianMonoPcm)
{
    const char* const sounds[] = {"my_launch", "arrow_fly_by_10", "tank_fire04", "tank_fire05", "smoothbutton1"};
    for (const char* name : sounds) {
        SCOPED_TRACE(name);
        const CafFacts caf = ReadCaf(ResourcePath(std::string(name) + ".caf"));
        ASSERT_EQ(caf.error, "");
        EXPECT_EQ(caf.sampleRate, 44100.0);
        EXPECT_EQ(caf.format, "lpcm");
        EXPECT_EQ(caf.flags, 2u) << "little-endian integer samples";
        EXPECT_EQ(caf.bytesPerPacket, 2u);
        EXPECT_EQ(caf.framesPerPacket, 1u);
        EXPECT_EQ(caf.channels, 1u);
        EXPECT_EQ(caf.bits, 16u);

        const double seconds = caf.samples.size() / 44100.0;
        EXPECT_GT(seconds, 0.03);
        EXPECT_LT(seconds, 1.5) << "played at pitch 0.3 it would last " << seconds / 0.3 << " s";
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

} // namespace
