// The show planned from a track's analysis. Every burst lands on a beat (salvos on
// the beat's subdivisions that the music itself plays); how many shells and how
// large follows the music's loudness over a few beats against its own loudest, so a
// quietly mastered track still builds. In order of their claim on the sky: the
// finale, the accents (strong onsets that stand out of their neighbours), the
// salvos of rising passages, then the beats' own shells.
#include "Classes/EAGLView.h"
#include "Run/Music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace Harness {
namespace {

constexpr double kWidth = 60;  // metres either side of the centre where shells burst
constexpr double kDepth = 40;  // metres back from the front line
constexpr float kLoudRange = 24;  // dB under the track's loud level where the energy reaches 0
constexpr double kQuietRate = 0.4, kLoudRate = 2.5;  // shells a second at energy 0 and 1
constexpr float kStrongRise = 12;  // dB an accent's onset rises over what came before it
constexpr float kStandOut = 4;     // dB an accent stands over the onsets of its neighbours
constexpr float kBuildUpRise = 6;  // dB a rising passage gains over its beats
constexpr int kBuildUpBeats = 4;   // the fewest beats it rises over
constexpr int kDropRoom = 2;       // slots a salvo leaves free for the passage it climbs to
constexpr double kSectionSeconds = 16;  // the length over which the loudest passage is found
constexpr double kFinaleSeconds = 8;
constexpr int kSalvoMost = 100;  // what a show file's salvo holds
// Shells in the sky at once: the view's slots, and three times as many in the
// finale, where the oldest stars are cut short as in the show's own finale.
constexpr int kFinaleMost = 3 * kFireworkSlots;

// Planning's own random numbers: one seed gives one plan, and the show's random
// numbers are left as they were.
class PlanRandom {
 public:
  explicit PlanRandom(unsigned seed) : engine_(seed) {}
  double unit() { return (engine_() >> 8) * (1.0 / 16777216.0); }  // [0, 1)
  double between(double low, double high) { return low + (high - low) * unit(); }
  bool chance(double share) { return unit() < share; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[std::min(items.size() - 1, size_t(unit() * items.size()))];
  }

 private:
  std::mt19937 engine_;
};

struct Beat {
  double time;
  double gap;       // seconds to the next beat (the period at the last)
  float loudness;   // dB
  float energy;     // 0..1: the loudness of the beats around against the track's loud level
  bool usable;      // heard, and late enough for a small shell to have risen
  bool strong;      // an accent
  bool finale;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The onset on a beat (beats sit on their onsets); -1 for none.
int OnsetAt(const MusicAnalysis& analysis, double time) {
  const auto at = std::lower_bound(analysis.onsets.begin(), analysis.onsets.end(), time - 0.005);
  const size_t i = size_t(at - analysis.onsets.begin());
  const bool measured = i < analysis.onsetLevel.size() && i < analysis.onsetRise.size();
  return at != analysis.onsets.end() && *at <= time + 0.005 && measured ? int(i) : -1;
}

// Mean loudness of the heard beats within `side` beats of i.
float MeanAround(const std::vector<Beat>& beats, size_t i, int side) {
  double sum = 0;
  int n = 0;
  for (size_t j = i > size_t(side) ? i - side : 0; j < beats.size() && j <= i + side; ++j)
    if (beats[j].usable) sum += beats[j].loudness, ++n;
  return n ? float(sum / n) : kSilenceLevel;
}

// Seconds between beats: the median gap (the tempo may be none).
double PeriodOf(const MusicAnalysis& analysis) {
  std::vector<double> gaps;
  for (size_t i = 1; i < analysis.beats.size(); ++i) gaps.push_back(analysis.beats[i] - analysis.beats[i - 1]);
  const double gap = Median(gaps);
  return gap > 0.1 ? gap : 0.5;
}

// The beats with their energy and accents.
std::vector<Beat> WeighBeats(const MusicAnalysis& analysis) {
  std::vector<Beat> beats;
  const double period = PeriodOf(analysis);
  for (size_t i = 0; i < analysis.beats.size() && i < analysis.beatLoudness.size(); ++i) {
    const double t = analysis.beats[i];
    Beat beat{t, i + 1 < analysis.beats.size() ? analysis.beats[i + 1] - t : period, analysis.beatLoudness[i], 0,
              false, false, false};
    beat.usable = beat.loudness >= kSilenceLevel && t >= analysis.soundStart && t <= analysis.soundEnd &&
                  t < analysis.seconds && t >= RiseTime(kSmallestCalibre);
    beats.push_back(beat);
  }
  std::vector<double> heard;
  for (const Beat& beat : beats)
    if (beat.usable) heard.push_back(beat.loudness);
  if (heard.empty()) return beats;
  std::sort(heard.begin(), heard.end());
  const float loud = float(heard[heard.size() * 9 / 10]);
  for (size_t i = 0; i < beats.size(); ++i) {
    beats[i].energy = std::clamp((MeanAround(beats, i, 2) - (loud - kLoudRange)) / kLoudRange, 0.0f, 1.0f);
    const int onset = OnsetAt(analysis, beats[i].time);
    if (!beats[i].usable || onset < 0 || analysis.onsetRise[onset] < kStrongRise) continue;
    std::vector<double> around;
    for (size_t j = i > 4 ? i - 4 : 0; j < beats.size() && j <= i + 4; ++j) {
      const int other = OnsetAt(analysis, beats[j].time);
      if (j != i && other >= 0) around.push_back(analysis.onsetLevel[other]);
    }
    beats[i].strong = !around.empty() && analysis.onsetLevel[onset] >= Median(around) + kStandOut;
  }
  return beats;
}

// The kinds each part of a plan draws from, by weight.
struct KindWeight {
  const char* kind;
  double weight;
};
const std::vector<KindWeight> kBeatKinds = {{"peony", 10}, {"chrysanthemum", 9}, {"dahlia", 2}};
const std::vector<KindWeight> kAccentKinds = {{"willow", 3}, {"palm", 3},    {"multi-break", 2}, {"crossette", 2},
                                              {"crackle", 2}, {"glitter", 2}, {"double-ring", 1}, {"strobe", 1},
                                              {"heart", 0.5}, {"star", 0.5}};
const std::vector<KindWeight> kBuildUpKinds = {{"chrysanthemum", 3}, {"crossette", 2}, {"glitter", 2}, {"strobe", 1}};
const std::vector<KindWeight> kFinaleKinds = {{"chrysanthemum", 4}, {"peony", 3}, {"crackle", 2}, {"willow", 1},
                                              {"glitter", 1}};

class Planner {
 public:
  Planner(const MusicAnalysis& analysis, std::vector<Beat> beats, unsigned seed)
      : analysis_(analysis), beats_(std::move(beats)), random_(seed), period_(PeriodOf(analysis)) {}

  void Finale();
  void Accents();
  void BuildUps();
  void BeatShells();
  std::vector<ShowCue> cues() const;  // in time order
  double finaleStart() const { return finaleStart_; }

 private:
  double Period() const { return period_; }
  std::vector<size_t> Heard() const;  // the usable beats outside the finale
  const char* Kind(const std::vector<KindWeight>& kinds);
  void Dress(ShowCue* cue, size_t beat);
  int Subdivision(double from, double to);
  bool Add(ShowCue cue, int most);
  std::vector<double> Spread(int shells);
  int Place(ShowCue cue, int shells, int most);  // the shells that fit

  const MusicAnalysis& analysis_;
  std::vector<Beat> beats_;
  PlanRandom random_;
  const double period_;
  std::vector<ShowCue> cues_;
  std::vector<std::pair<double, double>> air_;  // each shell's launch and the end of its stars
  std::vector<std::pair<StarColour, StarColour>> palettes_;  // two colours for every 16 beats
  double finaleStart_ = 1e300;
};

const char* Planner::Kind(const std::vector<KindWeight>& kinds) {
  double total = 0;
  for (const KindWeight& k : kinds) total += k.weight;
  double at = random_.unit() * total;
  for (const KindWeight& k : kinds)
    if ((at -= k.weight) < 0) return k.kind;
  return kinds.back().kind;
}

StarColour AnyColourBut(PlanRandom* random, StarColour not_) {
  for (;;) {
    const StarColour c = static_cast<StarColour>(std::min(kStarColours - 1, int(random->unit() * kStarColours)));
    if (c != not_) return c;
  }
}

// The cue's colours: the kind's own where it has a few, else the phrase's pair of
// colours, with a change of colour and a pistil as often as the kind has them.
void Planner::Dress(ShowCue* cue, size_t beat) {
  const ShellKind& kind = *ShellKindNamed(cue->kind);
  while (palettes_.size() <= beat / 16) {
    const StarColour first = AnyColourBut(&random_, StarColour::none);
    palettes_.emplace_back(first, AnyColourBut(&random_, first));
  }
  const auto [first, second] = palettes_[beat / 16];
  std::vector<StarColour> own;
  for (StarColour c : kind.colours) {
    if (c == StarColour::none) break;
    own.push_back(c);
  }
  if (!own.empty()) cue->colours = {random_.pick(own)};
  else if (kind.pattern == ShellPattern::sphere && random_.chance(0.2)) cue->colours = {first, second};
  else cue->colours = {random_.chance(0.7) ? first : second};
  if (own.empty() && random_.chance(kind.changeShare)) cue->change = AnyColourBut(&random_, cue->colours[0]);
  if (random_.chance(kind.pistilShare)) cue->pistil = AnyColourBut(&random_, cue->colours[0]);
}

// How finely the music between `from` and `to` is divided: 4, 2 or 1 onsets a beat
// (salvos follow what is played, and stay at most 8 shells a second).
int DivisionOf(const MusicAnalysis& analysis, double from, double to, double period) {
  const auto first = std::lower_bound(analysis.onsets.begin(), analysis.onsets.end(), from + 0.03);
  const auto last = std::lower_bound(analysis.onsets.begin(), analysis.onsets.end(), to - 0.03);
  const double beats = std::max(1.0, (to - from) / period);
  const double offBeat = std::max(0.0, double(last - first) - (beats - 1)) / beats;
  if (offBeat >= 2.5 && period / 4 >= 0.125) return 4;
  if (offBeat >= 0.8 && period / 2 >= 0.125) return 2;
  return 1;
}

int Planner::Subdivision(double from, double to) { return DivisionOf(analysis_, from, to, Period()); }

// Seconds a shell holds a place in the sky: its rise, its stars' burn, their tails.
double Life(const ShowCue& cue) {
  const ShellKind& kind = *ShellKindNamed(cue.kind);
  return RiseTime(cue.calibre) + kind.burn * (1 + 0.12 * (cue.calibre - kSmallestCalibre)) * 1.1 +
         std::max(kind.tailLife, 0.5f);
}

// `value` to `decimals` places, as the show file's text holds it: the division
// gives the very double that reading the text back gives.
double Round(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Adds the cue when its shells have room to rise and fit in the sky (`most` at
// once, counted at each launch), and burst before the sound ends. The calibre
// shrinks until the first shell has had time to rise.
bool Planner::Add(ShowCue cue, int most) {
  cue.time = Round(cue.time, 3);
  cue.every = Round(cue.every, 3);
  while (cue.calibre > kSmallestCalibre && RiseTime(cue.calibre) > cue.time) --cue.calibre;
  if (RiseTime(cue.calibre) > cue.time || cue.time + (cue.count - 1) * cue.every > analysis_.soundEnd) return false;
  const double life = Life(cue);
  for (int k = 0; k < cue.count; ++k) {
    const double launch = cue.time + k * cue.every - RiseTime(cue.calibre);
    int inAir = 0;
    for (const auto& [from, to] : air_) inAir += from <= launch && launch < to;
    // ... and the salvo's own shells before this one: the view has only so many
    // slots, and a shell launched into a full sky cuts another short.
    for (int j = 0; j < k; ++j) inAir += launch < cue.time + j * cue.every - RiseTime(cue.calibre) + life;
    if (inAir >= most) return false;
  }
  for (int k = 0; k < cue.count; ++k) {
    const double launch = cue.time + k * cue.every - RiseTime(cue.calibre);
    air_.emplace_back(launch, launch + life);
  }
  cues_.push_back(cue);
  return true;
}

// Places across the front for `shells` of one look on one beat: one anywhere, more
// in mirrored pairs (with one in the middle when odd).
std::vector<double> Planner::Spread(int shells) {
  if (shells == 1) return {Round(random_.between(-0.8, 0.8) * kWidth, 0)};
  std::vector<double> across;
  if (shells % 2) across.push_back(0);
  const int pairs = shells / 2;
  const double far = pairs == 1 ? random_.between(0.25, 1) * kWidth : kWidth;
  for (int p = 1; p <= pairs; ++p) {
    across.push_back(Round(far * p / pairs, 0));
    across.push_back(-Round(far * p / pairs, 0));
  }
  return across;
}

int Planner::Place(ShowCue cue, int shells, int most) {
  cue.placed = true;
  cue.z = float(Round(random_.between(0, kDepth), 0));
  int placed = 0;
  for (double x : Spread(shells)) {
    cue.x = float(x);
    placed += Add(cue, most);
  }
  return placed;
}

std::vector<size_t> Planner::Heard() const {
  std::vector<size_t> heard;
  for (size_t i = 0; i < beats_.size(); ++i)
    if (beats_[i].usable && !beats_[i].finale) heard.push_back(i);
  return heard;
}

// The loudest passage of kSectionSeconds (the later when two are alike) ends in a
// run of salvos of the largest shells, two and then three abreast, each over two
// beats, and a volley of five on the last beat (planned first: it must fit).
void Planner::Finale() {
  const std::vector<size_t> heard = Heard();
  if (heard.empty()) return;
  const size_t section = std::clamp<size_t>(std::lround(kSectionSeconds / Period()), 1, heard.size());
  const size_t length = std::min(section, std::max<size_t>(4, std::lround(kFinaleSeconds / Period())));
  double sum = 0, best = -1e9;
  size_t end = heard.size() - 1;
  for (size_t k = 0; k < heard.size(); ++k) {
    sum += beats_[heard[k]].loudness;
    if (k >= section) sum -= beats_[heard[k - section]].loudness;
    if (k + 1 < section) continue;
    const double score = sum / section + 2 * beats_[heard[k]].time / analysis_.seconds;
    if (score >= best) best = score, end = k;
  }
  const size_t first = end + 1 - length;
  for (size_t k = first; k <= end; ++k) beats_[heard[k]].finale = true;
  finaleStart_ = beats_[heard[first]].time;
  ShowCue volley;
  volley.kind = Kind(kFinaleKinds);
  volley.calibre = kLargestCalibre;
  volley.time = beats_[heard[end]].time;
  Dress(&volley, heard[end]);
  Place(volley, 5, kFinaleMost);
  for (size_t k = first; k <= end; k += 2) {
    const Beat& beat = beats_[heard[k]];
    ShowCue cue;
    cue.kind = Kind(kFinaleKinds);
    cue.calibre = kLargestCalibre;
    cue.time = beat.time;
    Dress(&cue, heard[k]);
    if (k + 1 <= end) {
      const double span = beats_[heard[k + 1]].time - beat.time;
      const int division = Subdivision(beat.time, beat.time + 2 * span);
      cue.count = 2 * division;
      cue.every = span / division;
    }
    Place(cue, 2 * (k - first) < length ? 2 : 3, kFinaleMost);
  }
}

// A strong onset gets one large shell of a special kind.
void Planner::Accents() {
  for (size_t i : Heard()) {
    if (!beats_[i].strong) continue;
    ShowCue cue;
    cue.kind = Kind(kAccentKinds);
    cue.calibre = beats_[i].energy >= 0.6f ? kLargestCalibre : kLargestCalibre - 1;
    cue.time = beats_[i].time;
    Dress(&cue, i);
    Place(cue, 1, kFireworkSlots);
  }
}

// A passage whose loudness rises steadily over several beats gets a salvo of small
// shells that climbs with it, from where the rise starts to where it levels off (a
// sudden step is no rise: it takes the smoothing's two beats).
void Planner::BuildUps() {
  const std::vector<size_t> heard = Heard();
  std::vector<float> level;
  for (size_t i : heard) level.push_back(MeanAround(beats_, i, 1));
  for (size_t a = 0; a < heard.size();) {
    // The run that never falls by more than half a dB, then its rising part.
    size_t b = a;
    while (b + 1 < heard.size() && heard[b + 1] == heard[b] + 1 && level[b + 1] >= level[b] - 0.5f) ++b;
    const float lowest = *std::min_element(level.begin() + a, level.begin() + b + 1);
    size_t start = a;
    for (size_t k = a; k <= b; ++k)
      if (level[k] <= lowest + 1) start = k;
    const float highest = *std::max_element(level.begin() + start, level.begin() + b + 1);
    size_t end = start;
    while (level[end] < highest - 1) ++end;
    a = b + 1;
    if (end - start < size_t(kBuildUpBeats) || level[end] - level[start] < kBuildUpRise) continue;
    end = std::min(end, start + kSalvoMost - 1);
    const double from = beats_[heard[start]].time, to = beats_[heard[end]].time;
    int division = Subdivision(from, to);
    while (division > 1 && int(end - start) * division + 1 > kSalvoMost) division /= 2;
    const float energy = beats_[heard[end]].energy;
    ShowCue cue;
    cue.kind = Kind(kBuildUpKinds);
    cue.calibre = energy >= 0.5f ? kSmallestCalibre + 1 : kSmallestCalibre;
    cue.time = from;
    Dress(&cue, heard[start]);
    // As dense as the sky holds (down to a shell every other beat), short of the room
    // the passage it climbs to needs.
    for (double perBeat = division; perBeat >= 0.5; perBeat /= 2) {
      cue.count = int(double(end - start) * perBeat) + 1;
      cue.every = (to - from) / (cue.count - 1);
      if (Place(cue, energy >= 0.6f ? 2 : 1, kFireworkSlots - kDropRoom) > 0) break;
    }
  }
}

// The beats' own shells: peonies and chrysanthemums, more and larger the louder
// the music, in mirrored rows when several share a beat.
void Planner::BeatShells() {
  double owed = random_.unit();  // where the pattern of quiet beats starts
  for (size_t i : Heard()) {
    const Beat& beat = beats_[i];
    owed += (kQuietRate + (kLoudRate - kQuietRate) * std::pow(beat.energy, 1.5)) * beat.gap;
    const int group = beat.energy >= 0.7f ? 2 : 1;  // loud passages fire in mirrored pairs
    int shells = std::min(4, group * int(owed / group));
    owed -= shells;
    if (beat.strong) shells = std::max(0, shells - 1);  // the accent stands for one
    if (shells == 0) continue;
    ShowCue cue;
    cue.kind = Kind(kBeatKinds);
    cue.calibre = std::clamp(int(std::lround(3 + 2.2 * beat.energy + random_.between(-0.5, 0.5))), kSmallestCalibre,
                             kLargestCalibre - 1);
    cue.time = beat.time;
    Dress(&cue, i);
    Place(cue, shells, kFireworkSlots);
  }
}

std::vector<ShowCue> Planner::cues() const {
  std::vector<ShowCue> sorted = cues_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const ShowCue& a, const ShowCue& b) { return a.time < b.time; });
  return sorted;
}

// The name as one line of a comment.
std::string CommentText(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  return text;
}

}  // namespace

bool PlanShowFrom(const MusicAnalysis& analysis, unsigned seed, ShowFile* show, std::string* error) {
  // 1. The beats, weighed.
  std::vector<Beat> beats = WeighBeats(analysis);
  const bool heard = std::any_of(beats.begin(), beats.end(), [](const Beat& beat) { return beat.usable; });
  // 2. In order of their claim on the sky.
  Planner planner(analysis, std::move(beats), seed);
  if (heard) {
    planner.Finale();
    planner.Accents();
    planner.BuildUps();
    planner.BeatShells();
  }
  const std::vector<ShowCue> cues = planner.cues();
  if (cues.empty()) {
    *error = analysis.name + ": no beat to fire to (the track is silent or too short)";
    return false;
  }
  // 3. The cues in time order, under a line saying what they were planned to.
  ShowFile planned;
  planned.name = analysis.name;
  char head[128];
  if (analysis.tempo > 0) std::snprintf(head, sizeof head, ": %.1f beats a minute, seed %u", analysis.tempo, seed);
  else std::snprintf(head, sizeof head, ": no beat of its own, seed %u", seed);
  planned.lines.push_back("# planned to " + CommentText(analysis.name) + head);
  bool finale = false;
  for (const ShowCue& cue : cues) {
    if (!finale && cue.time >= planner.finaleStart()) planned.lines.push_back("# finale");
    finale = finale || cue.time >= planner.finaleStart();
    AddCue(&planned, cue);
  }
  *show = std::move(planned);
  return true;
}

bool PlanShow(const MusicTrack& track, unsigned seed, ShowFile* show, std::string* error) {
  MusicAnalysis analysis;
  return AnalyseTrack(track, &analysis, error) && PlanShowFrom(analysis, seed, show, error);
}

}  // namespace Harness
