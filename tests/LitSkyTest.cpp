// The lit sky: the bursts' light on the backdrop and the stars, on real GL ES (a
// white backdrop shows the tint itself) and through the real program's pictures.
#include "Classes/EAGLView.h"
#include "Classes/Firework.h"
#include "Classes/Stars.h"
#include "HeadlessGL.h"
#include "Platform/Image.h"
#include "ProgramRunner.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kWhiteBackdrop = std::string(VESPERA_TEST_DATA) + "/white";

// A burst placed by hand: where, the colour and size of every spark, and how long ago.
struct Burst {
  Vector3f at;
  Color4f colour;
  float size;
  float age;
};

class LitSkyViewTest : public RealViewTest {
 protected:
  std::string resources() const override { return kWhiteBackdrop; }
  void SetUp() override {
    RealViewTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    view->litSky = true;
  }

  // Puts the burst into the next free slot: its rocket bursts at once, then the
  // sparks take the burst's colour and size and its clock is set back by `age`.
  void Place(const Burst& b) {
    int slot = 0;
    while (view->myFireworks[slot] != nullptr) ++slot;
    Firework* firework = new Firework(view->spriteTexture[0], b.at.x, 0, b.at.z);
    firework->time = firework->burstTime + 0.001f;
    firework->Update(0);
    ASSERT_NE(firework->effect, nullptr);
    firework->effect->origin->Set(b.at.x, b.at.y, b.at.z);
    for (Particle& p : firework->effect->particles) {
      p.color = b.colour;
      p.size = b.size;
    }
    firework->time = firework->burstTime + b.age;
    view->myFireworks[slot] = firework;
    view->currentCount++;
  }

  // The ground's colour low in the picture, as the median of a block (stars aside).
  testgl::RGBA Ground() {
    view->drawView();
    int w = 0;
    const std::vector<uint8_t> pixels = harness->Pixels(&w);
    return testgl::MedianAround(pixels, w, 160, 400, 4);
  }
};

const Color4f kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kWhite(1, 1, 1, 1);
const Vector3f kNear(0, 60, 0), kFar(0, 60, -400);

TEST_F(LitSkyViewTest, ABurstLightsTheGroundInItsColourMoreWhenNearBigAndFresh) {
  // At nine o'clock the white backdrop shows (51, 51, 102) unlit.
  struct Case {
    const char* what;
    Burst burst;
    int minRise[3], maxRise[3];  // the rise of r, g, b over the unlit tint
  };
  const Case cases[] = {
      {"red, near, big, 0.3 s old", {kNear, kRed, 1, 0.3f}, {30, 0, 0}, {75, 1, 1}},
      {"green, near, big, 0.3 s old", {kNear, kGreen, 1, 0.3f}, {0, 30, 0}, {1, 75, 1}},
      {"red, far", {kFar, kRed, 1, 0.3f}, {0, 0, 0}, {4, 1, 1}},
      {"red, near, small sparks", {kNear, kRed, 0.1f, 0.3f}, {5, 0, 0}, {25, 1, 1}},
      {"red, at the very burst", {kNear, kRed, 1, 0}, {0, 0, 0}, {1, 1, 1}},
      {"red, three frames on: rising", {kNear, kRed, 1, 3.0f / 60}, {30, 0, 0}, {75, 1, 1}},
      {"red, 1.2 s on: gone", {kNear, kRed, 1, 1.2f}, {0, 0, 0}, {1, 1, 1}},
  };
  const testgl::RGBA unlit = Ground();
  ASSERT_NEAR(unlit.r, 51, 1);
  ASSERT_NEAR(unlit.b, 102, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(c.burst);
    const testgl::RGBA lit = Ground();
    const int rise[3] = {lit.r - unlit.r, lit.g - unlit.g, lit.b - unlit.b};
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(rise[k], c.minRise[k]) << "channel " << k;
      EXPECT_LE(rise[k], c.maxRise[k]) << "channel " << k;
    }
    for (Firework*& f : view->myFireworks) delete f, f = nullptr;
    view->currentCount = 0;
  }
}

TEST_F(LitSkyViewTest, BurstsAddUpButTheBackdropNeverTurnsWhite) {
  Place({kNear, kRed, 1, 0.3f});
  const int one = Ground().r;
  Place({Vector3f(30, 50, 0), kRed, 1, 0.3f});
  EXPECT_GT(Ground().r, one + 10);
  for (int i = 0; i < 13; ++i) Place({kNear, kWhite, 1.5f, 0.1f});
  const testgl::RGBA full = Ground();
  for (int channel : {full.r, full.g, full.b}) EXPECT_LE(channel, 192);  // at most 0.75 of the picture
  EXPECT_GT(full.r, 150);
}

TEST_F(LitSkyViewTest, StarsDimALittleUnderTheLightAndOnlyThen) {
  Ground();
  EXPECT_EQ(view->myStars->brightness, 1);
  Place({kNear, kWhite, 1, 0.2f});
  Ground();
  EXPECT_LT(view->myStars->brightness, 0.95f);
  EXPECT_GE(view->myStars->brightness, 0.5f);
  view->litSky = false;  // switched off: no light, whatever bursts
  const testgl::RGBA off = Ground();
  EXPECT_EQ(view->myStars->brightness, 1);
  EXPECT_NEAR(off.r, 51, 1);
}

// --- The real program ---------------------------------------------------------


Platform::Image Picture(const std::string& path) {
  Platform::Image image;
  std::string error;
  EXPECT_TRUE(Platform::DecodePNGFile(path, &image, &error)) << path << ": " << error;
  return image;
}

long LowerHalfSum(const Platform::Image& image) {
  long sum = 0;
  for (int y = image.height / 2; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) sum += image.pixels[(y * image.width + x) * 4 + c];
  return sum;
}

// The first frame in which a firework is bursting, the last in which slot 0 holds
// one, and whether any other firework bursts in [from, to].
struct BurstFrames {
  int burst = -1, end = -1;
  bool otherBurst = false;
};

BurstFrames FindBurst(const std::vector<std::string>& trace, int from, int to) {
  BurstFrames b;
  for (int frame = 0; frame < static_cast<int>(trace.size()); ++frame)
    for (const std::string& f : Fireworks(trace[frame])) {
      const bool bursting = f.find("\"bursting\"") != std::string::npos;
      if (FireworkNumber(f, "slot") == 0) {
        if (bursting && b.burst < 0) b.burst = frame;
        b.end = frame;
      } else if (bursting && frame >= from && frame <= to) {
        b.otherBurst = true;
      }
    }
  return b;
}

TEST(LitSkyProgramTest, OnlyBurstsChangeThePictureAndTheLightGoesAgain) {
  // A tap at frame 5 launches into slot 0; the automatic show comes 6 to 10 s later.
  const std::string taps = "5 tap 200 200\n";
  const std::vector<std::string> trace = TraceOf(taps, 520, 4);
  const BurstFrames b = FindBurst(trace, 190, 520);
  ASSERT_GT(b.burst, 100);
  ASSERT_GT(b.end, b.burst);
  ASSERT_LT(b.end + 120, 520);
  ASSERT_FALSE(b.otherBurst);  // nothing else lights the sky up to two seconds past the end
  EXPECT_EQ(TraceOf(taps, 520, 4, "--lit-sky"), trace);  // the light changes nothing of the show

  // Every frame up to 1.6 s past the burst, with and without the light.
  const std::string script = UniqueOutputPath("lit.script");
  WriteFile(script, taps);
  const int recorded = b.burst + 96;
  for (const char* name : {"unlit", "lit"}) {
    const std::string extra = std::string(name) == "lit" ? " --lit-sky" : "";
    const ProgramRun run = Vespera("--headless --seed 4 --frames " + std::to_string(recorded) + " --script " +
                                   script + " --record " + UniqueOutputPath(name) + extra);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  char name[32];
  auto frame = [&](const char* run, int k) {
    std::snprintf(name, sizeof name, "/frame-%06d.png", k);
    return UniqueOutputPath(run) + name;
  };
  // Before the burst, and from 1.5 s after it, the pictures are the same.
  for (int k = 0; k <= recorded; ++k) {
    if (k >= b.burst && k < b.burst + 90) continue;
    ASSERT_EQ(ReadFile(frame("unlit", k)), ReadFile(frame("lit", k))) << "frame " << k;
  }
  // Within a few frames of the burst the lower half is brighter, and stays so a while.
  for (int k : {b.burst + 4, b.burst + 20, b.burst + 40}) {
    SCOPED_TRACE(k);
    const long unlit = LowerHalfSum(Picture(frame("unlit", k))), lit = LowerHalfSum(Picture(frame("lit", k)));
    EXPECT_GT(lit, unlit + unlit / 20);
  }
  // Two seconds past the burst's end: the unlit picture.
  const std::string shots[2] = {UniqueOutputPath("end-unlit.png"), UniqueOutputPath("end-lit.png")};
  for (int lit = 0; lit < 2; ++lit) {
    const ProgramRun run = Vespera("--headless --seed 4 --frames " + std::to_string(b.end + 120) + " --script " +
                                   script + " --screenshot " + shots[lit] + (lit ? " --lit-sky" : ""));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(ReadFile(shots[0]), ReadFile(shots[1]));
}

TEST(LitSkyProgramTest, KeyGTurnsTheLitSkyOnAndOff) {
  // A tap at frame 5 bursts by frame 190; frame 200 is lit.
  struct Case {
    const char* script;
    const char* options;
    const char* sameAs;  // the run whose picture this one must equal
  };
  const Case cases[] = {
      {"5 tap 200 200\n", "", nullptr},
      {"5 tap 200 200\n", " --lit-sky", nullptr},
      {"1 key g\n5 tap 200 200\n", "", " --lit-sky"},
      {"1 key g\n5 tap 200 200\n150 key g\n", "", ""},
      {"1 key g\n5 tap 200 200\n", " --lit-sky", ""},
  };
  std::string pictures[2];  // unlit, lit
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + c.options);
    const std::string script = UniqueOutputPath("g.script"), shot = UniqueOutputPath("g.png");
    WriteFile(script, c.script);
    const ProgramRun run =
        Vespera("--headless --seed 4 --frames 200 --script " + script + " --screenshot " + shot + c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string picture = ReadFile(shot);
    if (c.sameAs == nullptr) {
      pictures[std::string(c.options).empty() ? 0 : 1] = picture;
      continue;
    }
    EXPECT_EQ(picture, pictures[std::string(c.sameAs).empty() ? 0 : 1]);
  }
  EXPECT_NE(pictures[0], pictures[1]);
}

}  // namespace
