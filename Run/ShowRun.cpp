#include "Run/ShowRun.h"

#include "AudioSupport/SoundEngine.h"
#include "Classes/EAGLView.h"
#include "Classes/VesperaAppDelegate.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/Input.h"
#include "Run/Music.h"
#include "Run/OutputFile.h"
#include "Run/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Harness {
namespace {

constexpr int kUnheardSampleRate = 44100;  // any rate the loopback takes: nothing is mixed at it
constexpr int kMusicPlayRate = 44100;      // a track's rate as it plays

// --record names a folder that exists or can be made, and that takes new files.
bool CheckRecordFolder(const std::string& folder, std::string* reason) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || mkdir(folder.c_str(), 0777) != 0) {
      *reason = "cannot create the folder: " + std::string(std::strerror(errno));
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    *reason = "not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *reason = "cannot write in the folder: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

// `path` is where --record would write one of its frames (folder/frame-NNNNNN.png).
bool IsRecordedFrame(const std::string& folder, const std::string& path) {
  if (folder.empty()) return false;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t digits = name.size() - std::min(name.size(), sizeof "frame-.png" - 1);
  if (digits < 6 || name.rfind("frame-", 0) != 0 || name.compare(name.size() - 4, 4, ".png") != 0 ||
      name.find_first_not_of("0123456789", 6) != 6 + digits)
    return false;
  return OutputFile::SameTarget(path, folder + "/" + name);
}

// The show as the command line tunes it.
ShowOptions ShowOptionsFrom(const Options& options) {
  ShowOptions show;
  // A video shows the show, not its controls, unless a script plays them or
  // --controls keeps them; it keeps its sound all the same.
  const bool bareVideo = !options.video.empty() && options.script.empty() && !options.controls;
  show.unattended = options.screensaver || bareVideo;
  show.sound = !options.screensaver || options.sound;
  show.volume = options.volume.value_or(1);
  // A show file (or one planned to music) takes the automatic launcher's place unless
  // a rate is asked for.
  const bool planned = !options.show.empty() || !options.music.empty();
  show.launchRate = planned && options.launchRate < 0 ? 0 : options.launchRate;
  show.litSky = options.litSky;
  show.soundDelay = options.soundDelay;
  show.calm = options.calm;
  show.finaleAt = options.finaleAt.value_or(-1);
  show.finaleClock = options.finaleClock;
  if (options.quality > 0) show.sceneScale = options.quality;
  show.opensLinks = !options.headless;  // a headless run has nobody to show a page to
  show.keyboard = Platform::Input::KeyboardPresent();
  if (options.shells) show.shells = *options.shells;
  if (options.windSpeed) {
    show.windDegrees = *options.windDegrees;
    show.windSpeed = *options.windSpeed;
  }
  return show;
}

// The part of the view's state that window runs remember, over `saved` (whose keys of
// other versions stay).
Settings SettingsOfView(const EAGLView& view, const Settings& saved) {
  Settings settings = saved;
  settings.soundOn = view.soundOn;
  settings.lockCamera = view.lockCamera;
  settings.timeOfDay = view.timeOfDay;
  settings.litSky = view.litSky;
  settings.calm = view.calm;
  settings.volume = view.showOptions.volume;
  // A set of another version's kinds stays while the show plays the classic set for it.
  ShellSet remembered;
  std::string unused;
  const bool foreign = !ParseShellSet(saved.shells, &remembered, &unused);
  if (!(foreign && view.showOptions.shells.classic)) settings.shells = view.showOptions.shells.name;
  return settings;
}

// `options`: the command line, whose choices win over the remembered ones.
void ApplySettings(const Settings& settings, const Options& options, EAGLView* view) {
  if (!options.volume) view->showOptions.volume = settings.volume;  // before the sound, which applies it
  view->setSoundOn(settings.soundOn);
  view->lockCamera = settings.lockCamera;
  view->setTimeOfDay(settings.timeOfDay);
  view->litSky = view->litSky || settings.litSky;  // --lit-sky turns it on for good
  view->setCalm(view->calm || settings.calm);      // and --calm the calm mode
  std::string unused;  // a set of kinds this version does not know leaves the classic set
  if (!options.shells && !ParseShellSet(settings.shells, &view->showOptions.shells, &unused))
    view->showOptions.shells = ShellSet();
}

int Refuse(int status, const std::string& error) {
  std::fprintf(stderr, "vespera: %s\n", error.c_str());
  return status;
}

}  // namespace

// Window runs carry their settings over: read once the view exists (frame 0), written
// after any frame that changed them. A file that cannot be written is reported once per change.
class RememberedSettings {
 public:
  explicit RememberedSettings(const Options& options) : options_(options) {}
  const Settings& saved() const { return saved_; }

  void AfterFrame(long frame, EAGLView* view) {
    if (frame == 0) {
      std::string notice;
      saved_ = LoadSettings(path_, &notice);
      if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
      ApplySettings(saved_, options_, view);
      return;
    }
    const Settings now = SettingsOfView(*view, saved_);
    if (now == saved_) return;
    saved_ = now;
    std::string error;
    if (!SaveSettings(path_, now, &error))
      std::fprintf(stderr, "vespera: cannot keep the settings in %s: %s\n", path_.c_str(), error.c_str());
  }

 private:
  const Options& options_;
  const std::string path_ = SettingsPath();
  Settings saved_;
};

ShowRun* ShowRun::current_ = nullptr;

ShowRun::ShowRun(Options* options) : options_(options) { current_ = this; }

ShowRun::~ShowRun() {
  if (current_ == this) current_ = nullptr;
}

bool ShowRun::CheckOutputs(std::string* error) const {
  const Options& o = *options_;
  // The outputs of one file each; standard output only for the trace.
  const struct {
    const char* option;
    const std::string& path;
    bool standardOutput;
  } files[] = {{"--trace", o.trace, true},
               {"--screenshot", o.screenshot, false},
               {"--video", o.video, false},
               {"--save-script", o.saveScript, false},
               {"--save-show", o.saveShow, false}};
  std::string reason;
  for (const auto& file : files) {
    if (file.path.empty()) continue;
    if (!OutputFile::Check(file.path, file.standardOutput, &reason)) {
      *error = std::string(file.option) + " " + file.path + ": " + reason;
      return false;
    }
  }
  // Two outputs on one file would each undo the other.
  for (const auto& a : files)
    for (const auto& b : files) {
      if (&b <= &a || a.path.empty() || b.path.empty() || !OutputFile::SameTarget(a.path, b.path)) continue;
      *error = std::string(a.option) + " and " + b.option + " name the same file: " + b.path;
      return false;
    }
  if (!o.record.empty() && !CheckRecordFolder(o.record, &reason)) {  // last: it may make the folder
    *error = "--record " + o.record + ": " + reason;
    return false;
  }
  for (const auto& file : files)
    if (!file.path.empty() && IsRecordedFrame(o.record, file.path)) {
      *error = std::string(file.option) + " and --record name the same file: " + file.path;
      return false;
    }
  return true;
}

// The track read and a show planned to it with the run's seed, which is pinned here
// so that a recorded run replays the same plan.
// With --show, the show (a plan edited, say) is played to the track instead. The
// track is read again at the rate it plays at: analysis needs less.
bool ShowRun::PlanMusic(std::string* error) {
  if (!options_->seed) options_->seed = Platform::RandomSeed();
  MusicTrack track;
  const bool planned = ReadTrack(options_->music, &track, error) &&
                       (!options_->show.empty() || PlanShow(track, *options_->seed, &musicShow_, error)) &&
                       ReadTrack(options_->music, &music_, error, kMusicPlayRate);
  if (planned) return true;
  *error = "--music " + *error;
  return false;
}

bool ShowRun::PlayTrack(const MusicTrack& heard, const MusicDetections& detected, const MusicTrack& playing,
                        std::string* error) {
  if (view_ == nullptr) {
    *error = heard.name + ": the show has not started";
    return false;
  }
  MusicAnalysis analysis;
  ShowFile plan;
  const unsigned seed = options_->seed ? *options_->seed : Platform::RandomSeed();
  if (!AnalyseDetected(heard, detected, &analysis, error) || !PlanShowFrom(analysis, seed, &plan, error)) return false;
  view_->startShow(plan);
  if (SoundEngine_SetMusic(playing.samples.data(), playing.samples.size(), playing.rate) == 0)
    view_->setMusic(view_->showOffset, playing.seconds);
  recorded_ = plan;
  view_->recordedShow = &recorded_;
  return true;
}

// Each frame goes to them in this order.
void ShowRun::MakeOutputs() {
  const Options& o = *options_;
  if (!o.screenshot.empty()) outputs_.add(ScreenshotOutput(o.screenshot));
  if (!o.trace.empty()) {
    outputs_.add(TraceOutput(o.trace, [this](long frame) {
      std::string line = view_->traceLine(frame);
      view_->startedSounds.clear();
      return line;
    }));
  }
  if (!o.record.empty()) outputs_.add(RecordOutput(o.record));
  if (!o.video.empty()) outputs_.add(VideoOutput(o.video, o.frames));
}

int ShowRun::Prepare() {
  Options& o = *options_;
  std::string error;
  if (!o.script.empty() && !LoadScript(o.script, &script_, &error))
    return Refuse(2, "--script " + o.script + ": " + error);
  if (!o.music.empty() && !PlanMusic(&error)) return Refuse(2, error);
  if (!CheckOutputs(&error)) return Refuse(2, error);  // last of the checks: it may make the --record folder
  if (!o.resources.empty()) Platform::SetResourceDirectory(o.resources);
  // A recorded script names the seed its run used, so the run must hold one seed.
  if (!o.saveScript.empty() && !o.seed) o.seed = Platform::RandomSeed();
  if (o.seed) Platform::SetRandomSeedOverride(*o.seed);
  if (!Platform::FindResources(EAGLView::resourceFiles(), &error)) return Refuse(1, error);
  // Nobody listens to a headless run: its engine mixes on the loopback device, which
  // mixes only when asked (a video asks; else nothing does), so the show and its trace
  // run exactly as on a sound card. --sound asks for the sound card.
  if (o.headless && !o.sound) SoundEngine_UseRenderedOutput(kUnheardSampleRate);
  MakeOutputs();
  if (!outputs_.start(&error)) return Refuse(1, error);
  if (UsesSettings(o)) settings_ = std::make_unique<RememberedSettings>(o);
  // A recorded window run replays from the settings its window started with.
  if (const std::string words = o.script.empty() ? "" : ScriptSettingsWords(o.script); !words.empty()) {
    std::string text = words, reason;
    std::replace(text.begin(), text.end(), ' ', '\n');
    scriptSettings_ = std::make_unique<Settings>();
    if (!ParseSettings(text, scriptSettings_.get(), &reason)) return Refuse(2, "--script " + o.script + ": settings: " + reason);
    // A replay must play the set it was recorded with: no stand-in for kinds unknown here.
    ShellSet set;
    if (!ParseShellSet(scriptSettings_->shells, &set, &reason))
      return Refuse(2, "--script " + o.script + ": settings: bad value \"" + scriptSettings_->shells + "\" for shells (" +
                           reason + ")");
  }
  if (!o.show.empty() && !ReadShowFile(o.show, &show_, &error)) return Refuse(2, error);
  if (o.show.empty() && !o.music.empty()) show_ = musicShow_;
  recorded_ = show_;
  MakeHooks();
  return 0;
}

void ShowRun::MakeHooks() {
  if (!script_.empty()) {
    timeline_ = std::make_unique<ScriptTimeline>(script_);
    hooks_.beforeFrame = [this](long frame, Platform::Shell& shell) { DeliverScript(*timeline_, frame, shell); };
  }
  if (!options_->saveScript.empty()) {
    hooks_.observer = &recorder_;
    recorder_.playedFiles(options_->show, options_->music);
  }
  // Nothing else mixes a headless run's sound when no video does: its track is mixed
  // and thrown away, so that it moves with the frames as in a video.
  const bool mixesMusic = options_->headless && !options_->sound && options_->video.empty() && !options_->music.empty();
  hooks_.afterFrame = [this, mixesMusic](long frame) {
    if (mixesMusic && frame > 0) {
      unheard_.resize(kUnheardSampleRate / 60 * 2);
      SoundEngine_RenderOutput(unheard_.data(), kUnheardSampleRate / 60);
    }
    if (settings_) settings_->AfterFrame(frame, view_);
    if (frame == 0 && scriptSettings_) ApplySettings(*scriptSettings_, *options_, view_);
    // What the window starts with, the command line's choices included, so that a
    // replay without them starts the same.
    if (frame == 0 && settings_ && hooks_.observer) {
      std::string words = FormatSettings(SettingsOfView(*view_, settings_->saved()));
      words.pop_back();
      std::replace(words.begin(), words.end(), '\n', ' ');
      recorder_.startSettings(words);
    }
    outputs_.afterFrame(frame);
  };
  hooks_.finished = [this] { outputs_.finish(); };
  // The screensaver daemon's signals are how a screensaver is meant to end.
  if (options_->screensaver) hooks_.statusAfterSignal = [](int) { return 0; };
}

Platform::MainInterfaceLoader ShowRun::loader() {
  return [this](Platform::Layer* layer) -> Platform::ApplicationDelegate* {
    layer->keepsPresentedFrames = outputs_.readsPictures();
    EAGLView* view = EAGLView::initWithCoder(layer, ShowOptionsFrom(*options_));
    if (view == nullptr) return nullptr;
    view_ = view;
    if (!show_.cues.empty()) view->playShow(show_);
    if (!music_.samples.empty()) {
      // The track plays from the show's start, or moved with the show to its finale time.
      SoundEngine_SetMusic(music_.samples.data(), music_.samples.size(), music_.rate);
      view->setMusic(view->showOffset, music_.seconds);
      music_.samples = {};  // the engine keeps its own copy
    }
    if (!options_->saveShow.empty()) view->recordedShow = &recorded_;
    auto* delegate = new VesperaAppDelegate();
    delegate->setWindow(new Platform::Window(view));
    delegate->glView = view;
    return delegate;
  };
}

int ShowRun::Finish(int status) {
  bool writeFailed = false;
  auto write = [&writeFailed](const char* option, const std::string& path, const std::string& text) {
    std::string reason;
    if (OutputFile::WriteWhole(path, text.data(), text.size(), &reason)) return;
    std::fprintf(stderr, "vespera: cannot write %s %s: %s\n", option, path.c_str(), reason.c_str());
    writeFailed = true;
  };
  // A run ended by a signal still keeps what the user played.
  const bool keep = status == 0 || status > 128;
  if (keep && !options_->saveScript.empty()) write("--save-script", options_->saveScript, recorder_.text(*options_->seed));
  if (keep && !options_->saveShow.empty()) write("--save-show", options_->saveShow, ShowText(recorded_));
  return outputs_.failed() || writeFailed ? 1 : status;
}

}  // namespace Harness
