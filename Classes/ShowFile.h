// Show files: a show as plain text, one cue a line, that people write by hand, edit
// and share, and that the show writes of what it played or planned.
//
//   TIME KIND [CALIBRE] [COLOURS] [at X Z] [xN every S]
//   12.480 peony 5in red,gold at -40 10
//   14.000 willow 6in gold
//   20.5   crossette 4in green at 30 0 x5 every 0.25
//
// TIME: seconds (or m:ss.sss) of show time at which the shell bursts; KIND: a
// catalogue kind or one of the phone show's five (explosion ring trails smiley
// streamer; "ring" with a calibre or colours is the catalogue's ring, alone the phone
// show's); CALIBRE: 3in to 6in (default 4in); COLOURS: palette names, a second
// colour after '>' for a colour change, a pistil after '+'; at X Z: the burst's place
// over the ground in metres (0 0: in front of the camera); xN every S: a salvo of N
// shells S seconds apart. '#' starts a comment; blank lines are skipped.
//
// A file read keeps its lines as written, so writing it back gives the same text.
#pragma once

#include "Classes/ShellCatalogue.h"

#include <string>
#include <vector>

// The phone show's five kinds as show files name them.
constexpr const char* kClassicKinds[5] = {"explosion", "ring", "trails", "smiley", "streamer"};

struct ShowCue {
  double time = 0;   // show seconds at which the (first) shell bursts
  std::string kind;  // a catalogue kind's name or one of kClassicKinds
  bool classic = false;  // one of the phone show's kinds ("ring" alone is; "ring 4in" the catalogue's)
  int calibre = 4;   // inches, 3 to 6
  std::vector<StarColour> colours;        // one to three; none: the kind's own choice
  StarColour change = StarColour::none;
  StarColour pistil = StarColour::none;
  bool placed = false;  // at X Z given
  float x = 0, z = 0;   // metres across and away from the camera, on the ground
  int count = 1;        // shells in the salvo
  double every = 0;     // seconds between them
  int line = 0;         // the line it came from (1 and up); 0: made, not read
};

struct ShowFile {
  std::string name;                // the file's name, for messages
  std::vector<std::string> lines;  // the text, line by line, as read (carriage returns kept) or as made
  bool newlineAtEnd = true;        // the text's last line ends with one
  std::vector<ShowCue> cues;       // in the order of the lines
};

// Reads show text; false with "NAME:LINE:COLUMN: what is wrong" for the first
// malformed line.
bool ParseShow(const std::string& text, const std::string& name, ShowFile* show, std::string* error);
// The same from a file (at most a few megabytes).
bool ReadShowFile(const std::string& path, ShowFile* show, std::string* error);
// One cue as a line of a show file (its time with three decimals, every field it
// needs and no more).
std::string FormatCue(const ShowCue& cue);
// Adds a made cue as a line of its own.
void AddCue(ShowFile* show, const ShowCue& cue);
// The whole text, a newline after each line.
std::string ShowText(const ShowFile& show);
// The bursts of every cue, salvos spread out, in time order: (time, cue index).
std::vector<std::pair<double, int>> ShowBursts(const ShowFile& show);
