/*
 * Turns a user's choice of shells into concrete shells with kind, calibre and colours.
 * ParseShellSet resolves the text to pointers into one constant table, ChooseShell or FinaleShell
 * picks a row by chance, and DressShell rolls the rest. Shells keep a pointer to their row rather
 * than a copy, which stays valid because the table never changes after it is built. A null kind
 * travels through as the mark of a classic shell. The burst and rise figures come from small
 * per-calibre arrays.
 */
#include "Classes/ShellCatalogue.h"

#include "MathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the enum's value, as is the light table below, so both must keep the order of
// StarColour.
constexpr const char* kColourNames[kStarColours] = {"red",    "orange", "yellow", "green", "blue",
                                                    "purple", "silver", "gold",   "white"};

// What each salt burns as. Copper's blue is the weakest flame colour and never as
// saturated as the others; gold is charcoal and iron, a warm orange-yellow.
const Color4f kColourLight[kStarColours] = {
    {1.00f, 0.13f, 0.10f, 1}, {1.00f, 0.45f, 0.10f, 1}, {1.00f, 0.82f, 0.25f, 1},
    {0.35f, 1.00f, 0.30f, 1}, {0.35f, 0.50f, 1.00f, 1}, {0.72f, 0.30f, 1.00f, 1},
    {0.85f, 0.88f, 1.00f, 1}, {1.00f, 0.66f, 0.28f, 1}, {1.00f, 1.00f, 1.00f, 1},
};

using C = StarColour;
using P = ShellPattern;
using R = ShellRiseKind;

// Tails: a bright streak behind each star (`streak` seconds of its flight) is one quad;
// loose sparks (`tail life`, `tail rate`) are one each, so only the kinds whose tails
// hang and fall in the air (willow, palm) shed many.
// name, pattern, stars, reach, size, burn, drag, gravity, tail life, tail rate, streak,
// split, strobe, glitter, crackle, colours, change, pistil, rise, whistle, weight
const std::vector<ShellKind> kKinds = {
    {"peony", P::sphere, 90, 1.0f, 0.9f, 1.8f, 1.8f, 5, 0, 0, 0, 0, false, false, false, {C::none}, 0.3f, 0.3f,
     R::dark, 0.1f, 10},
    {"chrysanthemum", P::sphere, 90, 1.0f, 0.7f, 1.9f, 1.8f, 5, 0.4f, 6, 0.3f, 0, false, false, false, {C::none},
     0.25f, 0.3f, R::comet, 0.1f, 9},
    {"dahlia", P::sphere, 40, 0.8f, 1.5f, 2.6f, 1.2f, 5, 0, 0, 0, 0, false, false, false, {C::none}, 0.2f, 0.2f,
     R::dark, 0, 4},
    {"willow", P::sphere, 60, 1.0f, 0.7f, 4.8f, 3.0f, 12, 1.8f, 12, 0.3f, 0, false, false, false, {C::gold, C::none},
     0, 0.2f, R::comet, 0.2f, 3},
    {"palm", P::palm, 8, 1.0f, 1.6f, 3.0f, 1.1f, 22, 1.0f, 40, 0.15f, 0, false, false, false,
     {C::gold, C::silver, C::none}, 0, 0.3f, R::comet, 0, 3},
    {"crossette", P::sphere, 14, 1.0f, 1.0f, 1.6f, 1.6f, 5, 0.4f, 15, 0.12f, 0.6f, false, false, false, {C::none}, 0,
     0, R::comet, 0, 2},
    {"strobe", P::sphere, 60, 0.9f, 0.9f, 2.6f, 1.8f, 4, 0, 0, 0, 0, true, false, false,
     {C::white, C::silver, C::none}, 0, 0, R::dark, 0.1f, 2},
    {"glitter", P::sphere, 70, 0.9f, 0.7f, 2.4f, 1.8f, 4, 0, 0, 0.08f, 0, false, true, false, {C::gold, C::none}, 0,
     0.2f, R::comet, 0.1f, 2},
    {"crackle", P::sphere, 70, 0.9f, 0.7f, 1.3f, 1.8f, 5, 0, 0, 0.1f, 0, false, false, true,
     {C::gold, C::silver, C::white, C::none}, 0, 0.2f, R::dark, 0, 2},
    {"ring", P::ring, 50, 1.0f, 0.9f, 1.7f, 1.8f, 5, 0, 0, 0, 0, false, false, false, {C::none}, 0.1f, 0.3f, R::dark,
     0, 2},
    {"double-ring", P::doubleRing, 80, 1.0f, 0.9f, 1.7f, 1.8f, 5, 0, 0, 0, 0, false, false, false, {C::none}, 0, 0,
     R::dark, 0, 1},
    {"heart", P::heart, 48, 0.9f, 0.9f, 1.8f, 1.8f, 3, 0, 0, 0, 0, false, false, false,
     {C::red, C::purple, C::orange, C::none}, 0, 0, R::dark, 0, 1},
    {"star", P::star, 50, 0.9f, 0.9f, 1.8f, 1.8f, 3, 0, 0, 0, 0, false, false, false,
     {C::yellow, C::gold, C::silver, C::none}, 0, 0, R::dark, 0, 1},
    {"multi-break", P::multiBreak, 4, 1.1f, 0.8f, 1.4f, 1.8f, 5, 0.3f, 5, 0.12f, 0, false, false, false, {C::none},
     0, 0, R::comet, 0.2f, 1.5f},
};

// Heights and spreads in metres by calibre, 3 to 6 inches.
constexpr float kHeightMetres[4] = {120, 155, 190, 218};
constexpr float kSpreadMetres[4] = {60, 115, 170, 200};
constexpr float kRiseSeconds[4] = {3.0f, 3.5f, 4.0f, 4.5f};
constexpr float kReferenceHeight = 117;  // the explosion's burst above the ground, units
constexpr float kReferenceReach = 17.5f;  // how far the explosion's sparks fly, units

// Clamps first, so an odd calibre still gets a valid index: 2 gives 0 and 9 gives 3.
int CalibreIndex(int calibre) { return std::clamp(calibre, kSmallestCalibre, kLargestCalibre) - kSmallestCalibre; }

StarColour AnyColour() { return static_cast<StarColour>(RandomInt(0, kStarColours - 1)); }

// Draws from one colour fewer, then shifts picks at or past not_ up by one, so the others stay
// equally likely without redrawing. With yellow (2) excluded, 1 stays orange while 2 becomes green
// (3).
StarColour AnotherColour(StarColour not_) {
  const StarColour pick = static_cast<StarColour>(RandomInt(0, kStarColours - 2));
  return pick >= not_ ? static_cast<StarColour>(static_cast<int>(pick) + 1) : pick;
}

}  // namespace

const char* StarColourName(StarColour colour) {
  const int i = static_cast<int>(colour);
  return i >= 0 && i < kStarColours ? kColourNames[i] : "";
}

StarColour StarColourNamed(const std::string& name) {
  for (int i = 0; i < kStarColours; ++i)
    if (name == kColourNames[i]) return static_cast<StarColour>(i);
  return StarColour::none;
}

Color4f StarColourLight(StarColour colour) {
  const int i = static_cast<int>(colour);
  // StarColour::none falls outside the table and burns plain white.
  return i >= 0 && i < kStarColours ? kColourLight[i] : Color4f(1, 1, 1, 1);
}

const std::vector<ShellKind>& ShellKinds() { return kKinds; }

const ShellKind* ShellKindNamed(const std::string& name) {
  for (const ShellKind& kind : kKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

// Scales by the ratio to the 3-inch entry, so calibre 3 gives exactly 117 and calibre 5 gives 117
// * 190 / 120 = 185.25.
float BurstHeight(int calibre) { return kReferenceHeight * kHeightMetres[CalibreIndex(calibre)] / kHeightMetres[0]; }
float BurstReach(int calibre) { return kReferenceReach * kSpreadMetres[CalibreIndex(calibre)] / kSpreadMetres[0]; }
float RiseTime(int calibre) { return kRiseSeconds[CalibreIndex(calibre)]; }

// Works on a local copy, so *set is untouched on failure; *error is written only then.
bool ParseShellSet(const std::string& text, ShellSet* set, std::string* error) {
  ShellSet parsed;
  parsed.name = text;
  if (text == "classic") {
    *set = parsed;
    return true;
  }
  parsed.classic = false;
  if (text == "grand") {
    parsed.grand = true;
    *set = parsed;
    return true;
  }
  size_t start = 0;
  for (;;) {
    // An empty text, a doubled comma or a trailing one yields an empty name, which matches no kind
    // and is refused. After "ring," start equals the text's length, which substr still accepts.
    const size_t comma = text.find(',', start);
    const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const ShellKind* kind = ShellKindNamed(name);
    if (kind == nullptr) {
      *error = name.empty() ? "an empty kind in the list" : "no shell kind '" + name + "'";
      return false;
    }
    // A repeated kind counts once: "peony,peony,ring" fires both evenly. Comparing pointers is
    // enough, as each name resolves to one row.
    if (std::find(parsed.kinds.begin(), parsed.kinds.end(), kind) == parsed.kinds.end()) parsed.kinds.push_back(kind);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *set = parsed;
  return true;
}

Shell DressShell(const ShellKind& kind) {
  Shell shell;
  // The shell keeps this address, so kind must outlive it, as the catalogue's rows do.
  shell.kind = &kind;
  // Most shells of a show are small: 3 and 4 inches, fewer 5 and 6.
  const float u = UnitRandom();
  // Shares of 35, 35, 20 and 10 per cent; u = 0.75 gives a 5-inch shell.
  shell.calibre = u < 0.35f ? 3 : u < 0.7f ? 4 : u < 0.9f ? 5 : 6;
  // Counting must stop at the first none: slots a row leaves out are zero, which is red, and would
  // otherwise join the choice.
  int choices = 0;
  while (choices < 4 && kind.colours[choices] != StarColour::none) ++choices;
  shell.colour = choices == 0 ? AnyColour() : kind.colours[RandomInt(0, choices - 1)];
  if (UnitRandom() < kind.changeShare) shell.change = AnotherColour(shell.colour);
  // A double ring needs a second colour whatever its share, since ThrowStars paints the second
  // ring with the pistil's.
  if (UnitRandom() < kind.pistilShare || kind.pattern == ShellPattern::doubleRing)
    shell.pistil = AnotherColour(shell.colour);
  shell.whistle = UnitRandom() < kind.whistleShare;
  return shell;
}

Shell ChooseShell(const ShellSet& set) {
  if (set.classic) return Shell();
  if (!set.grand) {
    const int n = static_cast<int>(set.kinds.size());
    // Needs at least one kind, which a successful parse ensures; an empty list would divide by
    // zero here.
    return DressShell(*set.kinds[RandomInt(0, n - 1) % n]);
  }
  float total = 0;
  for (const ShellKind& kind : kKinds) total += kind.weight;
  // Walks the rows, taking off each weight until u falls inside one. The weights total 43.5, so a
  // draw of 0.5 gives 21.75; less peony's 10 and chrysanthemum's 9 that leaves 2.75, within
  // dahlia's 4.
  float u = UnitRandom() * total;
  for (const ShellKind& kind : kKinds) {
    if (u < kind.weight) return DressShell(kind);
    u -= kind.weight;
  }
  // Reached only if rounding leaves u at or beyond the last weight.
  return DressShell(kKinds.front());
}

Shell CalmShell(const Shell& shell) {
  // The null test comes first because a classic shell has no row to read.
  if (shell.kind == nullptr || !(shell.kind->strobe || shell.kind->glitter)) return shell;
  Shell steady = shell;
  steady.kind = ShellKindNamed(shell.kind->strobe ? "peony" : "chrysanthemum");
  return steady;
}

Shell FinaleShell(const ShellSet& set, double classicKind) {
  if (!set.grand) return ChooseShell(set);
  const char* name = classicKind < 0.2   ? "willow"
                     : classicKind < 0.3 ? "ring"
                     : classicKind < 0.35 ? "heart"
                     : classicKind < 0.4 ? "palm"
                     : UnitRandom() < 0.5f ? "chrysanthemum"
                                           : "peony";
  // The result is dereferenced unchecked, so every name above must remain in the table.
  Shell shell = DressShell(*ShellKindNamed(name));
  shell.calibre = std::max(shell.calibre, 4);  // a finale's shells are its biggest
  return shell;
}
