// Music: a track read, analysed and made into a show file whose bursts land on its
// beats. Reading goes through FFmpeg's libraries (any format they read), the beats
// and onsets come from aubio; the planning itself is plain C++ and the same on
// every platform. The browser page decodes a track and runs aubio's detectors
// itself, then hands both over (AnalyseDetected): its ReadTrack and AnalyseTrack
// refuse with one line.
#pragma once

#include "Classes/ShowFile.h"

#include <string>
#include <vector>

namespace Harness {

// Enough for beats and onsets (they live below 11 kHz) at half the memory of CD rate.
constexpr int kAnalysisRate = 22050;
// Longer tracks are refused: 30 minutes at the analysis rate is 160 MB of samples.
constexpr double kLongestTrack = 30 * 60;

struct MusicTrack {
  std::string name;            // the file's name, for messages
  std::vector<float> samples;  // mono, full scale ±1
  int rate = 0;                // samples a second
  double seconds = 0;
};

// Decodes `path` (any format FFmpeg reads; its best sound stream) to mono floats at
// `rate`. False with one line "PATH: what is wrong" for a file that is missing,
// empty, unreadable, without sound or longer than kLongestTrack.
bool ReadTrack(const std::string& path, MusicTrack* track, std::string* error, int rate = kAnalysisRate);

// What the planner hears. Levels are dB of full scale (0: a full-scale square wave).
struct MusicAnalysis {
  std::string name;                  // the track's, for messages
  double seconds = 0;                // the track's length
  double tempo = 0;                  // beats a minute; 0 when the track has no beat
  // Seconds, rising: on onsets, a period apart where there are none (a second apart
  // when the track has no beat).
  std::vector<double> beats;
  std::vector<float> beatLoudness;   // RMS level over each beat (half a beat either side)
  std::vector<double> onsets;        // seconds, rising
  std::vector<float> onsetLevel;     // the loudest 30 ms in the 60 ms after each onset
  std::vector<float> onsetRise;      // how far that stands above the 30 ms before it, dB
  double soundStart = 0, soundEnd = 0;  // the first and last moment louder than silence
};

// The level below which a passage counts as silence.
constexpr float kSilenceLevel = -55;

// Tempo, beats, onsets and levels of `track`, read at any rate (kAnalysisRate is
// enough; a playing rate gives the same times). False with one line when the track
// cannot be analysed (the browser page: never).
bool AnalyseTrack(const MusicTrack& track, MusicAnalysis* analysis, std::string* error);

// What aubio's detectors heard in a track: its onset detector's times and the beat
// period its tracker estimated at each beat it found, seconds.
struct MusicDetections {
  std::vector<double> onsets;
  std::vector<double> periods;
};

// The analysis of `track` from what the detectors heard in it (AnalyseTrack runs them
// where the program has aubio; the page runs its own build of aubio).
bool AnalyseDetected(const MusicTrack& track, const MusicDetections& detected, MusicAnalysis* analysis,
                     std::string* error);

// A show whose bursts land on the analysed beats: the louder the music, the more and
// the larger the shells; strong onsets get the largest and the special kinds, rising
// passages salvos, and the loudest sustained passage ends in a finale. Nothing bursts
// in silence, before its shell could have risen from show time 0, or after the sound
// ends. The same analysis and seed give the same show (the show's own random numbers
// are not touched). False with one line when nothing could be planned (no beat heard).
bool PlanShowFrom(const MusicAnalysis& analysis, unsigned seed, ShowFile* show, std::string* error);

// AnalyseTrack, then PlanShowFrom.
bool PlanShow(const MusicTrack& track, unsigned seed, ShowFile* show, std::string* error);

}  // namespace Harness
