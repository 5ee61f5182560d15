/*
 * Turns show text into cues and cues back into text, and spreads the cues out into a timed list of
 * bursts. ReadShowFile loads the bytes and hands them to ParseShow, which cuts each line into
 * words and has ParseCue consume them strictly from left to right. A fault travels back up as a
 * word's column and a message, and the first one ends the parse. The text lines are kept beside
 * the parsed cues, so ShowText rebuilds the text from the lines alone and never from the cues. A
 * change made only to a cue therefore does not reach the written text.
 */
#include "Classes/ShowFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kMostShowBytes = 8 << 20;  // far more than any show a person writes
constexpr int kMostSalvo = 100;

// The column counts bytes from the start of the line, so a tab counts as one.
struct Token {
  std::string text;
  int column;  // 1 and up
};

std::vector<Token> Tokens(const std::string& line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    tokens.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
  }
  return tokens;
}

// A plain decimal: optional sign, digits, optional fraction; nothing else.
bool Decimal(const std::string& text, bool signedOk, double* value) {
  // The characters are checked before strtod sees them, which keeps out the exponents, hex, "inf"
  // and "nan" it would accept. "5." and ".5" pass; "." alone has no digit and fails.
  if (text.empty()) return false;
  size_t i = 0;
  if (signedOk && (text[0] == '-' || text[0] == '+')) ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  *value = std::strtod(text.c_str(), nullptr);
  // A very long run of digits overflows to infinity, which is refused here.
  return std::isfinite(*value);
}

// Seconds, or m:ss.sss.
bool Time(const std::string& text, double* seconds) {
  // With a colon, the minutes must be whole and the seconds exactly two digits from 00 to 59
  // before any fraction: "1:05.25" gives 1 * 60 + 5.25 = 65.25, while "1:5" fails. Minutes may
  // exceed 59, so "90:00" is 5400.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return Decimal(text, false, seconds) && *seconds <= 1e6;
  double minutes = 0, rest = 0;
  const std::string m = text.substr(0, colon), s = text.substr(colon + 1);
  if (m.find('.') != std::string::npos || !Decimal(m, false, &minutes) || s.size() < 2 || s[0] < '0' || s[0] > '5' ||
      s[1] < '0' || s[1] > '9' || (s.size() > 2 && s[2] != '.') || !Decimal(s, false, &rest))
    return false;
  *seconds = minutes * 60 + rest;
  return *seconds <= 1e6;
}

bool KnownKind(const std::string& name) {
  if (ShellKindNamed(name) != nullptr) return true;
  return std::find(std::begin(kClassicKinds), std::end(kClassicKinds), name) != std::end(kClassicKinds);
}

// COLOURS: name[,name[,name]][>name][+name]; false with the fault.
bool Colours(const std::string& text, ShowCue* cue, std::string* fault) {
  std::string rest = text;
  const size_t plus = rest.find('+');
  if (plus != std::string::npos) {
    cue->pistil = StarColourNamed(rest.substr(plus + 1));
    if (cue->pistil == StarColour::none) {
      *fault = "no palette colour '" + rest.substr(plus + 1) + "' for the pistil";
      return false;
    }
    // The pistil is cut off first and the colour change next, so what remains is the plain list.
    // This fixes the order: in "red,gold>blue+white" the pistil is white and the change blue, but
    // "red+white>blue" would look up "white>blue" as a pistil and fail.
    rest.erase(plus);
  }
  const size_t arrow = rest.find('>');
  if (arrow != std::string::npos) {
    cue->change = StarColourNamed(rest.substr(arrow + 1));
    if (cue->change == StarColour::none) {
      *fault = "no palette colour '" + rest.substr(arrow + 1) + "' to change to";
      return false;
    }
    rest.erase(arrow);
  }
  size_t start = 0;
  for (;;) {
    const size_t comma = rest.find(',', start);
    const std::string name = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const StarColour colour = StarColourNamed(name);
    if (colour == StarColour::none) {
      *fault = "no palette colour '" + name + "' (red orange yellow green blue purple silver gold white)";
      return false;
    }
    cue->colours.push_back(colour);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (cue->colours.size() > 3) {
    *fault = "at most three colours";
    return false;
  }
  return true;
}

// A separator is enough even when the first name is unknown, so that a misspelt "rde,gold" goes on
// to Colours and gets its message about the palette.
bool LooksLikeColours(const std::string& text) {
  const size_t end = text.find_first_of(",>+");
  return StarColourNamed(text.substr(0, end)) != StarColour::none || end != std::string::npos;
}

// One line's cue; false with the column and the fault.
bool ParseCue(const std::vector<Token>& tokens, ShowCue* cue, int* column, std::string* fault) {
  // Expects at least one token, since the first is read unchecked and fail uses the last;
  // ParseShow skips empty lines. On failure the cue may be half filled and must be dropped.
  size_t i = 0;
  // Past the end: where the missing word would begin.
  auto fail = [&](size_t at, const std::string& why) {
    *column = at < tokens.size() ? tokens[at].column : tokens.back().column + static_cast<int>(tokens.back().text.size()) + 1;
    *fault = why;
    return false;
  };
  if (!Time(tokens[i].text, &cue->time)) return fail(i, "a time in seconds or m:ss.sss, not '" + tokens[i].text + "'");
  if (++i >= tokens.size()) return fail(i, "a shell kind after the time");
  if (!KnownKind(tokens[i].text)) return fail(i, "no shell kind '" + tokens[i].text + "'");
  cue->kind = tokens[i++].text;
  const bool classicName = ShellKindNamed(cue->kind) == nullptr;
  // Index of the first word after the kind. If i is still equal to it after the calibre and
  // colours, neither was given.
  const size_t dressed = i;
  // Anything that starts with a digit and ends in "in" is taken as a calibre, so "12in" is
  // reported as out of range and not as an unexpected word.
  if (i < tokens.size() && tokens[i].text.size() > 2 && tokens[i].text.compare(tokens[i].text.size() - 2, 2, "in") == 0 &&
      tokens[i].text[0] >= '0' && tokens[i].text[0] <= '9') {
    double inches = 0;
    if (!Decimal(tokens[i].text.substr(0, tokens[i].text.size() - 2), false, &inches) || inches != std::floor(inches) ||
        inches < kSmallestCalibre || inches > kLargestCalibre)
      return fail(i, "a calibre from 3in to 6in, not '" + tokens[i].text + "'");
    cue->calibre = static_cast<int>(inches);
    ++i;
  }
  if (i < tokens.size() && tokens[i].text != "at" && tokens[i].text[0] != 'x' && LooksLikeColours(tokens[i].text)) {
    std::string why;
    if (!Colours(tokens[i].text, cue, &why)) return fail(i, why);
    ++i;
  }
  // The phone show's kinds come as they always did; the catalogue's ring is dressed.
  if (classicName && i > dressed) return fail(dressed, "the phone show's " + cue->kind + " takes no calibre or colours");
  // "ring" is the one name that may mean either show: bare it is classic, with a calibre or
  // colours it is not.
  cue->classic = classicName || (cue->kind == "ring" && i == dressed);
  if (i < tokens.size() && tokens[i].text == "at") {
    double x = 0, z = 0;
    if (i + 1 >= tokens.size() || !Decimal(tokens[i + 1].text, true, &x)) return fail(i + 1, "at needs X and Z in metres");
    if (i + 2 >= tokens.size() || !Decimal(tokens[i + 2].text, true, &z)) return fail(i + 2, "at needs X and Z in metres");
    if (std::fabs(x) > 10000 || std::fabs(z) > 10000) return fail(i + 1, "a place within 10 km");
    cue->placed = true;
    cue->x = static_cast<float>(x);
    cue->z = static_cast<float>(z);
    i += 3;
  }
  // "x5 every 0.25" takes three words. "x1 every 1" is accepted too, and gives a single shell.
  if (i < tokens.size() && tokens[i].text.size() > 1 && tokens[i].text[0] == 'x') {
    double n = 0, every = 0;
    if (!Decimal(tokens[i].text.substr(1), false, &n) || n != std::floor(n) || n < 1 || n > kMostSalvo)
      return fail(i, "a salvo of x1 to x100 shells, not '" + tokens[i].text + "'");
    if (i + 1 >= tokens.size() || tokens[i + 1].text != "every") return fail(i + 1, "'every S' after the salvo's size");
    if (i + 2 >= tokens.size() || !Decimal(tokens[i + 2].text, false, &every) || every <= 0 || every > 60)
      return fail(i + 2, "seconds between the salvo's shells, more than 0 and at most 60");
    cue->count = static_cast<int>(n);
    cue->every = every;
    i += 3;
  }
  // Catches words out of order as well as extra ones: "at" after a salvo ends up here.
  if (i < tokens.size()) return fail(i, "nothing more expected, not '" + tokens[i].text + "'");
  return true;
}

// `decimals` places; `trimmed`: without trailing zeros (places and gaps; times keep theirs).
std::string Number(double value, int decimals, bool trimmed = true) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (trimmed && s.find('.') != std::string::npos) {
    // "12.500" becomes "12.5", and "40.0" becomes "40." and then loses its point. A small negative
    // such as -0.04 at one decimal ends as "-0", which is returned as "0".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

}  // namespace

bool ParseShow(const std::string& text, const std::string& name, ShowFile* show, std::string* error) {
  // Built apart and copied out only at the end, so a failed parse leaves the caller's show as it
  // was.
  ShowFile parsed;
  parsed.name = name;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    parsed.lines.push_back(line);
    // Only the working copy loses its carriage return, after the line was stored. Left in, it
    // would become part of the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<Token> tokens = Tokens(line.substr(0, line.find('#')));
    if (tokens.empty()) continue;
    ShowCue cue;
    cue.line = number;
    int column = 0;
    std::string fault;
    if (!ParseCue(tokens, &cue, &column, &fault)) {
      *error = name + ":" + std::to_string(number) + ":" + std::to_string(column) + ": " + fault;
      return false;
    }
    parsed.cues.push_back(cue);
  }
  // getline yields the same lines for "a" and "a\n"; this flag is what tells them apart when the
  // text is written back.
  parsed.newlineAtEnd = text.empty() || text.back() == '\n';
  *show = parsed;
  return true;
}

bool ReadShowFile(const std::string& path, ShowFile* show, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = path + ": no such show file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[65536];
  // Stops within one buffer past the limit, so a huge file is never loaded whole. The last read
  // usually comes up short and sets the stream's fail state, but gcount still says how many bytes
  // to keep.
  while (in && text.size() <= kMostShowBytes) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    *error = path + ": cannot be read";
    return false;
  }
  if (text.size() > kMostShowBytes) {
    *error = path + ": larger than a show file can be (8 MB)";
    return false;
  }
  return ParseShow(text, path, show, error);
}

// The calibre is written for every cue that is not classic, even the default one. Without it a
// catalogue ring with no colours would read back as the phone show's.
std::string FormatCue(const ShowCue& cue) {
  std::string line = Number(cue.time, 3, false) + " " + cue.kind;
  if (!cue.classic) line += " " + std::to_string(cue.calibre) + "in";
  if (!cue.classic && !cue.colours.empty()) {
    std::string colours;
    for (StarColour c : cue.colours) colours += std::string(colours.empty() ? "" : ",") + StarColourName(c);
    if (cue.change != StarColour::none) colours += std::string(">") + StarColourName(cue.change);
    if (cue.pistil != StarColour::none) colours += std::string("+") + StarColourName(cue.pistil);
    line += " " + colours;
  }
  if (cue.placed) line += " at " + Number(cue.x, 1) + " " + Number(cue.z, 1);
  if (cue.count > 1) line += " x" + std::to_string(cue.count) + " every " + Number(cue.every, 3);
  return line;
}

void AddCue(ShowFile* show, const ShowCue& cue) {
  // ShowText drops the final newline while this flag is false, and that would now fall on the new
  // line.
  if (!show->newlineAtEnd && !show->lines.empty()) show->newlineAtEnd = true;  // the made line follows on a line of its own
  show->lines.push_back(FormatCue(cue));
  show->cues.push_back(cue);
}

std::string ShowText(const ShowFile& show) {
  std::string text;
  for (const std::string& line : show.lines) text += line + "\n";
  // The loop ends every line with a newline, so the last one is taken off again if the text read
  // had none.
  if (!show.newlineAtEnd && !text.empty()) text.pop_back();
  return text;
}

// A cue at 20.5 with five shells every 0.25 gives bursts at 20.5, 20.75, 21, 21.25 and 21.5. The
// index points into show.cues, so it holds only while that list keeps its order.
std::vector<std::pair<double, int>> ShowBursts(const ShowFile& show) {
  std::vector<std::pair<double, int>> bursts;
  for (size_t i = 0; i < show.cues.size(); ++i)
    for (int k = 0; k < show.cues[i].count; ++k) bursts.emplace_back(show.cues[i].time + k * show.cues[i].every, static_cast<int>(i));
  // Cues need not be in time order in the file. The stable sort keeps bursts at equal times in the
  // order of their cues.
  std::stable_sort(bursts.begin(), bursts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return bursts;
}
