// The run's options: the shell's (surface, clock, length) and the harness's own
// (inputs, outputs and how the show is tuned), as the command line sets them.
#pragma once

#include "Classes/ShellCatalogue.h"
#include "Platform/Application.h"

#include <optional>
#include <string>

namespace Harness {

struct Options : Platform::ShellOptions {
  std::optional<unsigned> seed;
  std::string resources;
  std::string script;
  std::string trace;
  std::string screenshot;
  std::string record;
  std::string video;       // headless: the show as a video file
  std::string saveScript;  // window runs: the user's input as a script, written on exit
  std::string show;        // a show file to play
  std::string saveShow;    // what was launched, as a show file written on exit
  bool litSky = false;      // bursts light the backdrop
  bool soundDelay = false;  // a burst is heard after its light has travelled
  bool calm = false;        // no flashes or strobes, a slower pace, soft sounds
  std::optional<double> finaleAt;  // show seconds of the finale; none: the show never ends by itself
  double finaleClock = 0;  // --finale-at as a clock time: that time on the platform's clock; 0: not
  bool controls = false;  // a video keeps the help picture and the button bar
  bool sound = false;     // screensaver mode: sound on; headless: through the sound device
  double launchRate = -1;  // automatic launches a minute on average; 0: none; negative: the show's own pace
  std::optional<float> volume;  // master volume, 0..1; none: the remembered one (else 1)
  std::optional<ShellSet> shells;  // none: the remembered set, else the phone show's five kinds
  std::optional<float> windDegrees, windSpeed;  // none: a wind drawn for the show
  std::string music;  // a track to plan a show to
};

}  // namespace Harness
