// Tracks are decoded through FFmpeg and analysed with aubio, which the page does not
// carry: in the browser no track can be read, so no show is planned to one.
#include "Run/Music.h"

namespace Harness {

bool ReadTrack(const std::string& path, MusicTrack*, std::string* error, int) {
  *error = path + ": the browser page plays no music";
  return false;
}

bool AnalyseTrack(const MusicTrack& track, MusicAnalysis*, std::string* error) {
  *error = track.name + ": the browser page plays no music";
  return false;
}

}  // namespace Harness
