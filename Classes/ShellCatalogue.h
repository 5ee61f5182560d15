// Real fireworks as data: the chemical palette, the calibres with their burst
// heights and spreads, and the catalogue of shell kinds. One star system
// (ShellStars) draws every kind from its entry here, so a new kind is a table row.
//
// Show units: the phone show's explosion is the 3-inch reference. It bursts about
// 117 units above the ground and its sparks reach about 17.5 units out; larger
// calibres keep the Japanese tables' proportions (3-inch 120 m up, 60 m across;
// 5-inch 190 m, 170 m; 10-inch 330 m, 320 m; 4- and 6-inch lie on straight lines
// between them).
#pragma once

#include "Classes/Color4f.h"

#include <string>
#include <vector>

// The colours fireworks chemistry makes, and no others.
enum class StarColour { red, orange, yellow, green, blue, purple, silver, gold, white, none };
constexpr int kStarColours = 9;

// The palette entry's name ("red", ... "white"); "" for none.
const char* StarColourName(StarColour colour);
// The colour named, or none.
StarColour StarColourNamed(const std::string& name);
// The burning star's light, r g b in [0, 1].
Color4f StarColourLight(StarColour colour);

enum class ShellPattern { sphere, ring, doubleRing, heart, star, palm, multiBreak };
enum class ShellRiseKind { dark, comet };

struct ShellKind {
  const char* name;
  ShellPattern pattern;
  int stars;        // stars of a 3-inch shell; a larger one has more
  float reach;      // how far its stars fly, as a share of the calibre's spread
  float starSize;   // half the side of a star's quad
  float burn;       // seconds a star of a 3-inch shell burns
  float drag;       // the air's slowing, per second: heavier stars less, willow much more
  float gravity;    // units per second squared
  float tailLife;   // seconds a tail spark glows; 0: no tail
  float tailRate;   // tail sparks a star leaves each second
  float streak;     // seconds of its flight a star's glowing tail spans; 0: no tail
  float splitAt;    // seconds after the burst when each star splits into four (crossette); 0: never
  bool strobe;      // stars blink on and off at 5 to 15 Hz
  bool glitter;     // stars leave sparks that flash a moment later
  bool crackle;     // stars end in a shower of tiny pops
  StarColour colours[4];  // the colours it comes in; none ends the list; empty: any colour
  float changeShare;      // share of shells whose stars change colour once
  float pistilShare;      // share of shells with an inner core of another colour
  ShellRiseKind rise;
  float whistleShare;  // share of shells that whistle as they rise
  float weight;        // how often a grand show fires it
};

// The catalogue, in the order the contact sheet shows it.
const std::vector<ShellKind>& ShellKinds();
// The kind named, or null.
const ShellKind* ShellKindNamed(const std::string& name);

constexpr int kSmallestCalibre = 3, kLargestCalibre = 6;
// Show units a metre: a 3-inch shell's 120 m are the explosion's 117 units.
constexpr float kUnitsPerMetre = 117.0f / 120.0f;
// Units above the ground at which a shell of `calibre` inches bursts.
float BurstHeight(int calibre);
// Units from the centre its stars reach.
float BurstReach(int calibre);
// Seconds from the mortar to the burst.
float RiseTime(int calibre);

// One shell as fired: its kind, calibre and colours.
struct Shell {
  const ShellKind* kind = nullptr;  // null: one of the phone show's five, chosen as it always was
  int calibre = 4;
  StarColour colour = StarColour::none;  // the stars' colour
  StarColour mixed[2] = {StarColour::none, StarColour::none};  // more colours among the stars, if any
  StarColour change = StarColour::none;  // the colour they change to halfway, if any
  StarColour pistil = StarColour::none;  // the inner core's colour, if any
  bool whistle = false;
};

// Which shells a show fires: the phone show's five (classic), or catalogue kinds.
struct ShellSet {
  bool classic = true;
  bool grand = false;                   // the whole catalogue, weighted as a real show
  std::vector<const ShellKind*> kinds;  // otherwise these, evenly
  // "classic", "grand" or the list as given.
  std::string name = "classic";
};

// Parses --shells' value; false with a message naming the fault.
bool ParseShellSet(const std::string& text, ShellSet* set, std::string* error);

// A shell from the set with its calibre and colours, drawn from the show's random
// numbers. Null kind for a classic set.
Shell ChooseShell(const ShellSet& set);
// The same kind with calibre and colours drawn as ChooseShell would.
Shell DressShell(const ShellKind& kind);
// The shell as the calm mode fires it: a strobe's or glitter's stars would blink, so
// it bursts as a steady kind of the same look (a peony, a chrysanthemum), its colours
// kept; any other shell as it is.
Shell CalmShell(const Shell& shell);
// A finale's shell for the phone show's choosing number `classicKind` (see
// Firework::Burst): a grand finale answers each classic kind with its nearest
// catalogue kind, a listed set chooses from its kinds.
Shell FinaleShell(const ShellSet& set, double classicKind);
