// The catalogue's shells by numbers, through the real star system, rising shell and
// smoke (their steps need no GL): what makes each kind the kind it is.
#include "Classes/ShellCatalogue.h"
#include "Classes/ShellRise.h"
#include "Classes/ShellStars.h"
#include "Classes/Smoke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// The step the star, rise and smoke tests feed to the simulation, so their times come in whole
// sixtieths of a second. Those tests seed std::rand, build the object, step it by hand and then
// read its public fields, so the same seed should bring the same figures.
constexpr float kFrame = 1.0f / 60;

// The kind must be a name the catalogue knows. Fields of Shell other than kind, calibre and colour
// keep their defaults, so a test that needs a fully dressed shell uses DressShell instead.
Shell ShellOf(const char* kind, int calibre, StarColour colour = StarColour::red) {
  Shell shell;
  shell.kind = ShellKindNamed(kind);
  shell.calibre = calibre;
  shell.colour = colour;
  return shell;
}

// A burst at the origin, seeded.
ShellStars* Burst(const Shell& shell, unsigned seed = 7) {
  // Seeding comes before construction, so that random draws made in the constructor or in Reset
  // repeat from run to run. The caller owns the returned object; the tests hand it straight to a
  // unique_ptr.
  std::srand(seed);
  ShellStars* stars = new ShellStars(shell);
  stars->Reset(Vector3f(0, 0, 0));
  return stars;
}

// Rounds to the nearest whole number of steps, so a product that lands just under an integer does
// not lose a frame: 0.6 s gives 36 steps. Calls add up, each going on from where the last stopped.
void Advance(ShellStars* stars, float seconds) {
  for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) stars->Step(kFrame);
}

// Compares red, green and blue exactly and ignores alpha, so a colour blended between two palette
// entries, or dimmed, does not pass.
bool InPalette(const Color4f& c) {
  for (int i = 0; i < kStarColours; ++i) {
    const Color4f p = StarColourLight(static_cast<StarColour>(i));
    if (p.r == c.r && p.g == c.g && p.b == c.b) return true;
  }
  return false;
}

TEST(ShellStarsTest, ACrossettesStarsEachBecomeFourInACrossAtTheSplit) {
  std::unique_ptr<ShellStars> stars(Burst(ShellOf("crossette", 4)));
  const int thrown = stars->LiveStars();
  ASSERT_GE(thrown, 14);
  // Stars split at their own times, so the test needs the earliest and the latest. The starting
  // values 10 and 0 lie outside the range checked below and give way to the first star's time.
  float first = 10, last = 0;
  for (const ShellStars::Star& star : stars->stars) {
    first = std::min(first, star.splitAt);
    last = std::max(last, star.splitAt);
  }
  EXPECT_GE(first, 0.4f);
  EXPECT_LE(last, 0.8f);
  // Stops two frames short of the earliest split, when the count must still be the thrown one. The
  // next advance ends two frames past the latest: with splits from 0.4 to 0.8 s, that is 22 steps
  // and then 28, or 0.83 s.
  Advance(stars.get(), first - 2 * kFrame);
  EXPECT_EQ(stars->LiveStars(), thrown);
  Advance(stars.get(), last - first + 4 * kFrame);
  ASSERT_EQ(stars->LiveStars(), 4 * thrown);
  // The four of one star fly apart in a cross: two pairs of opposite arms.
  const ShellStars::Star* four = &stars->stars[0];
  // Relies on the four pieces of one star lying next to each other in the list, with opposite arms
  // paired as 0 with 1 and 2 with 3.
  const Vector3f a = four[0].velocity, b = four[1].velocity, c = four[2].velocity;
  const float along = (a.x * b.x + a.y * b.y + a.z * b.z) / (a.Length() * b.Length());
  EXPECT_LT(along, 0.2f) << "the first pair goes opposite ways";
  // Subtracting the two velocities of a pair cancels whatever motion both share and leaves the
  // line of their arms. The cosine between the two lines is then 0 for a true cross.
  const Vector3f ab((a.x - b.x), (a.y - b.y), (a.z - b.z));
  const Vector3f cd((c.x - four[3].velocity.x), (c.y - four[3].velocity.y), (c.z - four[3].velocity.z));
  EXPECT_NEAR((ab.x * cd.x + ab.y * cd.y + ab.z * cd.z) / (ab.Length() * cd.Length()), 0, 1e-3) << "at right angles";
}

TEST(ShellStarsTest, AWillowsStarsBurnFourSecondsAndFallSlowerThanFreeFall) {
  for (int calibre = kSmallestCalibre; calibre <= kLargestCalibre; ++calibre) {
    SCOPED_TRACE(calibre);
    std::unique_ptr<ShellStars> stars(Burst(ShellOf("willow", calibre, StarColour::gold)));
    const int thrown = stars->LiveStars();
    Advance(stars.get(), 4.0f);
    EXPECT_GE(stars->LiveStars(), thrown * 9 / 10) << "most still burn after 4 s";
    // Free fall from the burst would have dropped 0.5 g t^2 (78 units at 9.8 a second
    // squared); the air holds the willow's stars back to a slow droop.
    float mean = 0;
    for (const ShellStars::Star& star : stars->stars) mean += star.position.y;
    mean /= static_cast<float>(stars->LiveStars());
    EXPECT_LT(mean, -5) << "they droop";
    // A third of free fall: 78.4 units over 3 is about 26, so the mean height must lie between 26
    // and 5 units below the burst.
    EXPECT_GT(mean, -0.5f * 9.8f * 16 / 3) << "far slower than free fall";
    // The limit works out to 9.8 units a second, the speed free fall reaches after one second;
    // after four it would be 39.2.
    for (const ShellStars::Star& star : stars->stars) EXPECT_GT(star.velocity.y, -9.8f * 4 / 4) << "no star falls fast";
    EXPECT_GT(stars->LiveSparks(), 0) << "they hang in long tails";
  }
}

TEST(ShellStarsTest, AStrobesStarsBlinkOnAndOffAtFiveToFifteenHertz) {
  std::unique_ptr<ShellStars> stars(Burst(ShellOf("strobe", 4, StarColour::white)));
  // Count each star's changes over one second.
  std::vector<int> changes(stars->stars.size(), 0);
  std::vector<bool> was(stars->stars.size());
  // The state before the first step is the baseline, so the first comparison counts a real change.
  // An index must mean the same star for the whole second, which needs the list to keep its order
  // and size.
  for (size_t i = 0; i < stars->stars.size(); ++i) was[i] = stars->Lit(stars->stars[i]);
  for (int frame = 0; frame < 60; ++frame) {
    stars->Step(kFrame);
    for (size_t i = 0; i < stars->stars.size(); ++i) {
      const bool lit = stars->Lit(stars->stars[i]);
      if (lit != was[i]) ++changes[i];
      was[i] = lit;
    }
  }
  for (size_t i = 0; i < changes.size(); ++i) {
    // A blink is an off and an on: 10 to 30 changes a second (a frame's sampling
    // may merge the fastest's by one or two).
    EXPECT_GE(changes[i], 8) << "star " << i;
    // Fifteen blinks make 30 changes; one more is allowed because the second may open just before
    // a change and close just after another.
    EXPECT_LE(changes[i], 31) << "star " << i;
  }
}

TEST(ShellStarsTest, AHeartsStarsLieOnAHeartInOneUprightPlane) {
  std::unique_ptr<ShellStars> stars(Burst(ShellOf("heart", 5)));
  Advance(stars.get(), 1.0f);
  const std::vector<ShellStars::Star>& s = stars->stars;
  ASSERT_GE(s.size(), 40u);
  // One upright plane: seen from above, the stars lie on one line through the centre.
  float far = 0;
  size_t ref = 0;
  // The star farthest out sideways gives the plane's direction, since a star near the centre line
  // would turn a tiny error into a large angle.
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::hypot(s[i].position.x, s[i].position.z) > far) far = std::hypot(s[i].position.x, s[i].position.z), ref = i;
  }
  const float ax = s[ref].position.x / far, az = s[ref].position.z / far;
  // The cross product with the unit direction is the star's sideways distance from the plane, so
  // the tolerance is in units of length.
  for (const ShellStars::Star& star : s) EXPECT_NEAR(star.position.x * az - star.position.z * ax, 0, 1e-3f);
  // On the heart: star i was thrown toward the heart's point i / n of the way round,
  // all alike, so each lies at scale times that point, all dropped alike.
  const float n = static_cast<float>(s.size());
  float scale = 0, drop = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = 2 * 3.14159265f * static_cast<float>(i) / n;
    // The heart curve, divided by 17 so that its lowest point is at -1: halfway round, the height
    // is (-13 - 5 + 2 - 1) / 17. At a quarter of the way, x is 16 / 17.
    const float hx = 16 * std::pow(std::sin(t), 3.0f) / 17;
    // Points near the middle line are left out, because dividing by an x close to 0 would blow up
    // small errors into a false scale.
    if (std::fabs(hx) > 0.5f) scale = std::max(scale, (s[i].position.x * ax + s[i].position.z * az) / hx);
  }
  ASSERT_GT(scale, 1);
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = 2 * 3.14159265f * static_cast<float>(i) / n;
    const float hy = (13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t)) / 17;
    // What remains of the height once the scaled heart is taken away; its mean is the fall common
    // to the stars, removed before the shape is compared.
    drop += s[i].position.y - scale * hy;
  }
  drop /= n;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = 2 * 3.14159265f * static_cast<float>(i) / n;
    const float hx = 16 * std::pow(std::sin(t), 3.0f) / 17;
    const float hy = (13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t)) / 17;
    EXPECT_NEAR(s[i].position.x * ax + s[i].position.z * az, scale * hx, 0.02f * scale) << i;
    EXPECT_NEAR(s[i].position.y - drop, scale * hy, 0.02f * scale) << i;
  }
}

TEST(ShellStarsTest, AMultiBreaksSmallShellsBurstAtDistinctPointsAfterTheMainBurst) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::unique_ptr<ShellStars> stars(Burst(ShellOf("multi-break", 5), seed));
    Advance(stars.get(), 3);
    const std::vector<ShellStars::SubBurst>& bursts = stars->subBursts;
    ASSERT_GE(bursts.size(), 3u);
    ASSERT_LE(bursts.size(), 5u);
    for (size_t i = 0; i < bursts.size(); ++i) {
      EXPECT_GT(bursts[i].time, 0.3f);
      EXPECT_GT(Vector3f(bursts[i].at).Length(), 0.3f * BurstReach(5)) << "away from the main burst";
      // Compares each pair once, so that no two small shells go off together in time or in place;
      // five bursts make ten pairs.
      for (size_t j = 0; j < i; ++j) {
        EXPECT_GT(std::fabs(bursts[i].time - bursts[j].time), 0.1f);
        const Vector3f d(bursts[i].at.x - bursts[j].at.x, bursts[i].at.y - bursts[j].at.y, bursts[i].at.z - bursts[j].at.z);
        EXPECT_GT(d.Length(), 0.2f * BurstReach(5));
      }
    }
  }
}

TEST(ShellStarsTest, EveryKindsStarsAndSparksBurnInThePalettesColours) {
  for (const ShellKind& kind : ShellKinds()) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(kind.name) + " seed " + std::to_string(seed));
      std::srand(seed);
      const Shell shell = DressShell(kind);
      ASSERT_NE(StarColourName(shell.colour)[0], '\0');
      // A list that starts with none names no colours of its own, so such a kind is held just to
      // having a named colour.
      if (kind.colours[0] != StarColour::none) {
        EXPECT_NE(std::find(std::begin(kind.colours), std::end(kind.colours), shell.colour), std::end(kind.colours));
      }
      std::unique_ptr<ShellStars> stars(Burst(shell, seed));
      // Looks at 0, 0.6, 1.2, 1.8 and 2.4 s, so stars that change colour and sparks shed later are
      // checked too.
      for (int step = 0; step < 5; ++step) {
        for (const ShellStars::Star& star : stars->stars)
          ASSERT_TRUE(InPalette(StarColourLight(ShellStars::ColourNow(star))));
        for (const ShellStars::Spark& spark : stars->sparks) ASSERT_TRUE(InPalette(spark.colour));
        Advance(stars.get(), 0.6f);
      }
    }
  }
}

TEST(ShellStarsTest, CalibresBurstAtTheTablesHeightsAndSpreadsInProportion) {
  // Metres up and across by calibre: 3-inch 120 and 60, 5-inch 190 and 170; the
  // 4- and 6-inch on straight lines toward 10-inch's 330 and 320.
  const float heights[] = {120, 155, 190, 218}, spreads[] = {60, 115, 170, 200};
  // The 3-inch shell is measured on the first pass and the other calibres are compared with it, so
  // the loop must start at the smallest calibre.
  float riseAt3 = 0, reachAt3 = 0;
  for (int calibre = kSmallestCalibre; calibre <= kLargestCalibre; ++calibre) {
    SCOPED_TRACE(calibre);
    // The rising shell stops at the top when its rise time is up.
    std::srand(3);
    ShellRise rise(ShellOf("peony", calibre));
    rise.Fire(0, 0);
    float top = -1000;
    for (int frame = 0; frame < static_cast<int>(RiseTime(calibre) * 60); ++frame) {
      rise.Step(kFrame);
      top = std::max(top, rise.origin->y);
    }
    // The ground lies at y = -100, so adding 100 turns the origin's y into height climbed.
    const float risen = rise.origin->y + 100;
    // A shell that passed its peak and sank before its time was up would leave the highest point
    // above the final one by more than the 1 % allowed.
    EXPECT_NEAR(top + 100, risen, 0.01f * risen) << "bursts at the top of its climb";
    // How far its stars fly across (their sideways travel, which gravity leaves alone).
    std::unique_ptr<ShellStars> stars(Burst(ShellOf("peony", calibre)));
    Advance(stars.get(), 1.5f);
    float reach = 0;
    for (const ShellStars::Star& star : stars->stars) reach = std::max(reach, std::hypot(star.position.x, star.position.z));
    if (calibre == kSmallestCalibre) {
      riseAt3 = risen;
      reachAt3 = reach;
      EXPECT_NEAR(risen, 117, 3) << "the phone show's explosion is the 3-inch shell";
      EXPECT_NEAR(reach, 17.5f, 2.5f);
    }
    // Compares ratios, as the scene's units are not metres: a 5-inch shell must climb 190 / 120 =
    // 1.58 times as high as a 3-inch, about 185 units against 117.
    EXPECT_NEAR(risen / riseAt3, heights[calibre - 3] / heights[0], 0.03f);
    EXPECT_NEAR(reach / reachAt3, spreads[calibre - 3] / spreads[0], 0.12f * spreads[calibre - 3] / spreads[0]);
  }
}

TEST(ShellStarsTest, SmokeDriftsDownwindSpreadsAndThins) {
  std::srand(4);
  Smoke smoke;
  smoke.wind = Vector3f(3, 0, -1);
  smoke.AddBurst(Vector3f(10, 20, -30), BurstReach(4));
  ASSERT_FALSE(smoke.puffs.empty());
  // The mean position of the puffs, read from the live list at each call. It divides by their
  // number, so there must be at least one.
  auto centre = [&smoke] {
    Vector3f c;
    for (const Smoke::Puff& p : smoke.puffs) c = Vector3f(c.x + p.position.x, c.y + p.position.y, c.z + p.position.z);
    const float n = static_cast<float>(smoke.puffs.size());
    return Vector3f(c.x / n, c.y / n, c.z / n);
  };
  const Vector3f start = centre();
  for (int frame = 0; frame < 120; ++frame) smoke.Step(kFrame);
  std::vector<float> sizes, densities;
  for (const Smoke::Puff& p : smoke.puffs) sizes.push_back(p.size), densities.push_back(Smoke::Density(p));
  const Vector3f at2 = centre();
  // Downwind: along the wind's direction by about its speed times the time.
  const float moved = ((at2.x - start.x) * 3 + (at2.z - start.z) * -1) / std::sqrt(10.0f);
  EXPECT_NEAR(moved, 2 * std::sqrt(10.0f), 1.5f);
  for (int frame = 0; frame < 300; ++frame) smoke.Step(kFrame);
  for (size_t i = 0; i < smoke.puffs.size(); ++i) {
    EXPECT_GT(smoke.puffs[i].size, sizes[i]) << "spreads";
    EXPECT_LT(Smoke::Density(smoke.puffs[i]), densities[i]) << "thins";
  }
  for (int frame = 0; frame < 20 * 60; ++frame) smoke.Step(kFrame);
  EXPECT_TRUE(smoke.puffs.empty()) << "gone within 20 s";
}

TEST(ShellStarsTest, ShellSetsParseAndChooseTheirKinds) {
  struct Case {
    const char* text;
    bool ok;
    bool classic, grand;
    // Distinct kinds named in the text, so a repeated peony counts once. The classic and grand
    // sets are told by their flags and leave the list empty.
    size_t kinds;
  };
  const Case cases[] = {
      {"classic", true, true, false, 0},       {"grand", true, false, true, 0},
      {"willow", true, false, false, 1},       {"peony,willow,peony", true, false, false, 2},
      {"peony,", false, false, false, 0},      {"", false, false, false, 0},
      {"peony,rocket", false, false, false, 0}, {"Classic", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShellSet set;
    std::string error;
    ASSERT_EQ(ParseShellSet(c.text, &set, &error), c.ok) << error;
    // A refused text must come with a message, and the set's fields are not looked at.
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(set.classic, c.classic);
    EXPECT_EQ(set.grand, c.grand);
    EXPECT_EQ(set.kinds.size(), c.kinds);
  }
  // A grand show fires every kind, peonies and chrysanthemums most.
  ShellSet grand;
  std::string error;
  ASSERT_TRUE(ParseShellSet("grand", &grand, &error));
  std::srand(9);
  std::map<std::string, int> fired;
  for (int i = 0; i < 4000; ++i) ++fired[ChooseShell(grand).kind->name];
  // Counted before the loop below, whose lookup by name would itself add a missing chrysanthemum
  // to the map with a count of 0.
  EXPECT_EQ(fired.size(), ShellKinds().size());
  for (const auto& [name, count] : fired) {
    if (name == "peony" || name == "chrysanthemum") continue;
    EXPECT_LT(count, fired["chrysanthemum"]) << name;
  }
}

}  // namespace
