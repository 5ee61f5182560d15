// Vespera: an interactive 3D fireworks show.
#include "Classes/EAGLView.h"
#include "Classes/VesperaAppDelegate.h"
#include "Platform/Application.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Run/CommandLine.h"
#include "Platform/GLES.h"
#include "Platform/Image.h"
#include "Run/OutputFile.h"
#include "Run/Progress.h"
#include "Run/Script.h"
#include "Run/ScriptRecorder.h"
#include "Run/Settings.h"
#include "Run/VideoWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The run's outputs: the trace, the recorded frames and the screenshot, each through
// an OutputFile. What can be known before the first frame is checked then (status 2);
// the first write that fails ends the run with one line naming the output and the
// reason (status 1), and what was not finished yet is dropped.
class Outputs {
 public:
  explicit Outputs(const Platform::Options& options) : options_(options) {}

  // Before the first frame: false with the one-line error.
  bool Check(std::string* error);
  // Opens the trace; false with the one-line error.
  bool Start(std::string* error);
  // After each frame (frame 0 included): its trace line and its recorded picture.
  void AfterFrame(long frame, const std::string& traceLine);
  // After the last frame: the screenshot, and the trace completed.
  void Finish();

  bool failed() const { return failed_; }
  // Whether the run reads presented frames back.
  bool readsFrames() const { return !options_.screenshot.empty() || !options_.record.empty(); }

 private:
  void Failed(const std::string& option, const std::string& target, const std::string& reason);
  bool SavePresentedFrame(const char* option, const std::string& path);

  const Platform::Options& options_;
  Platform::OutputFile trace_;
  bool failed_ = false;
};

std::string RecordedFramePath(const std::string& folder, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06ld.png", frame);
  return folder + name;
}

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

bool Outputs::Check(std::string* error) {
  std::string reason;
  auto refuse = [&](const char* option, const std::string& target) {
    *error = std::string(option) + " " + target + ": " + reason;
    return false;
  };
  if (!options_.trace.empty() && !Platform::OutputFile::Check(options_.trace, true, &reason))
    return refuse("--trace", options_.trace);
  if (!options_.screenshot.empty() && !Platform::OutputFile::Check(options_.screenshot, false, &reason))
    return refuse("--screenshot", options_.screenshot);
  if (!options_.trace.empty() && !options_.screenshot.empty() &&
      Platform::OutputFile::SameTarget(options_.trace, options_.screenshot)) {
    *error = "--trace and --screenshot name the same file: " + options_.screenshot;
    return false;
  }
  if (!options_.saveScript.empty() && !Platform::OutputFile::Check(options_.saveScript, false, &reason))
    return refuse("--save-script", options_.saveScript);
  if (!options_.record.empty() && !CheckRecordFolder(options_.record, &reason))
    return refuse("--record", options_.record);
  return true;
}

bool Outputs::Start(std::string* error) {
  if (options_.trace.empty()) return true;
  if (!trace_.Open(options_.trace, true)) {
    *error = "--trace " + options_.trace + ": " + trace_.error();
    return false;
  }
  if (options_.trace == "-") {
    // The trace keeps standard output to itself; the sound engine's console lines,
    // which also go there, move to standard error.
    std::fflush(stdout);
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      *error = "--trace: cannot write to standard output";
      return false;
    }
  }
  return true;
}

void Outputs::Failed(const std::string& option, const std::string& target, const std::string& reason) {
  std::fprintf(stderr, "vespera: cannot write %s %s: %s\n", option.c_str(), target.c_str(), reason.c_str());
  failed_ = true;
  trace_.Abandon();
  Platform::Quit();
}

bool Outputs::SavePresentedFrame(const char* option, const std::string& path) {
  Platform::GLContext* context = Platform::GLContext::CurrentContext();
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  std::string error;
  if (context == nullptr || !context->ReadPresentedPixels(&w, &h, &pixels)) {
    Failed(option, path, "no frame to write");
    return false;
  }
  if (!Platform::WritePNGFile(path, w, h, pixels.data(), &error)) {
    Failed(option, path, error);
    return false;
  }
  return true;
}

void Outputs::AfterFrame(long frame, const std::string& traceLine) {
  if (failed_) return;
  if (trace_.isOpen() && !trace_.Write(traceLine + "\n")) {
    Failed("--trace", options_.trace, trace_.error());
    return;
  }
  if (!options_.record.empty()) SavePresentedFrame("--record", RecordedFramePath(options_.record, frame));
}

void Outputs::Finish() {
  if (failed_) return;
  if (!options_.screenshot.empty() && !SavePresentedFrame("--screenshot", options_.screenshot)) return;
  if (trace_.isOpen() && !trace_.Commit()) Failed("--trace", options_.trace, trace_.error());
}

// A video run: the file, opened at frame 0 with the surface's size, takes every
// timer frame's picture and then its sound block.
struct VideoRun {
  std::string path;
  std::unique_ptr<Platform::FrameOutput> output;
  std::unique_ptr<Platform::Progress> progress;
  std::vector<uint8_t> pixels;
  std::vector<float> sound = std::vector<float>(2 * Platform::FrameOutput::kSamplesPerFrame);
  long frames = 0;  // handed to the file so far
  bool failed = false;
};

// Reports why the video failed, discards the unfinished file and ends the run.
void AbandonVideo(VideoRun* run, const std::string& error) {
  run->progress->stop();
  std::fprintf(stderr, "vespera: %s\n", error.c_str());
  run->failed = true;
  run->output.reset();
  Platform::Quit();
}

// Hands frame `frame` to the video; a failure ends the run.
void AddVideoFrame(VideoRun* run, long frame) {
  Platform::GLContext* context = Platform::GLContext::CurrentContext();
  int w = 0, h = 0;
  std::string error = "no frame to write to " + run->path;
  bool ok = context != nullptr && context->ReadPresentedPixels(&w, &h, &run->pixels);
  if (ok && frame == 0) {
    ok = (run->output = Platform::OpenVideoFile(run->path, w, h, &error)) != nullptr;
  } else if (ok) {
    ok = run->output->addPicture(run->pixels.data(), w, h, &error);
    if (ok && run->output->wantsSound()) {
      EAGLView::takeSoundBlock(run->sound.data(), Platform::FrameOutput::kSamplesPerFrame);
      ok = run->output->addSound(run->sound.data(), &error);
    }
  }
  if (!ok) {
    AbandonVideo(run, error);
    return;
  }
  run->frames = frame;
  run->progress->update(frame);
}

// Completes the video after the last frame; false (reported) when it fails.
bool FinishVideo(VideoRun* run) {
  std::string error;
  if (run->failed || !run->output) return false;
  if (!run->output->finish(&error)) {
    AbandonVideo(run, error);
    return false;
  }
  run->progress->finish(run->frames);
  return true;
}

EAGLView* theView = nullptr;

// The show as the command line tunes it.
ShowOptions ShowOptionsFrom(const Platform::Options& options) {
  ShowOptions show;
  show.screensaver = options.screensaver;
  show.sound = !options.screensaver || options.sound;
  show.volume = options.volume;
  show.launchRate = options.launchRate;
  return show;
}

// The main interface: the view on the layer, with the show's switches, its window
// and the delegate.
Platform::ApplicationDelegate* LoadMainInterface(Platform::Layer* layer, const Platform::Options& options) {
  EAGLView* view = EAGLView::initWithCoder(layer, ShowOptionsFrom(options));
  if (view == nullptr) return nullptr;
  view->litSky = options.litSky;
  view->soundDelay = options.soundDelay;
  view->finaleAt = options.finaleAt.value_or(-1);
  theView = view;
  auto* delegate = new VesperaAppDelegate();
  delegate->setWindow(new Platform::Window(view));
  delegate->glView = view;
  return delegate;
}

// The part of the view's state that window runs remember.
Platform::Settings SettingsOfView(const EAGLView& view) {
  Platform::Settings settings;
  settings.soundOn = view.soundOn;
  settings.lockCamera = view.lockCamera;
  settings.timeOfDay = view.timeOfDay;
  settings.litSky = view.litSky;
  return settings;
}

void ApplySettings(const Platform::Settings& settings, EAGLView* view) {
  view->setSoundOn(settings.soundOn);
  view->lockCamera = settings.lockCamera;
  view->setTimeOfDay(settings.timeOfDay);
  view->litSky = view->litSky || settings.litSky;  // --lit-sky turns it on for good
}

// Window runs carry their settings over: read once the view exists (frame 0), written
// after any frame that changed them. A file that cannot be written is reported once per change.
class RememberedSettings {
 public:
  void AfterFrame(long frame, EAGLView* view) {
    if (frame == 0) {
      std::string notice;
      saved_ = Platform::LoadSettings(path_, &notice);
      if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
      ApplySettings(saved_, view);
      return;
    }
    const Platform::Settings now = SettingsOfView(*view);
    if (now == saved_) return;
    saved_ = now;
    std::string error;
    if (!Platform::SaveSettings(path_, now, &error))
      std::fprintf(stderr, "vespera: cannot keep the settings in %s: %s\n", path_.c_str(), error.c_str());
  }

 private:
  const std::string path_ = Platform::SettingsPath();
  Platform::Settings saved_;
};

}  // namespace

int main(int argc, char** argv) {
  Platform::GLES::KeepLargeAllocationsMapped();

  Platform::Options options;
  std::string error;
  switch (Platform::ParseCommandLine(argc, argv, &options, &error)) {
    case Platform::CommandLineResult::Help:
      std::fputs(Platform::UsageText(), stdout);
      return 0;
    case Platform::CommandLineResult::Version:
      std::printf("vespera %s\n", VESPERA_VERSION);
      return 0;
    case Platform::CommandLineResult::Error:
      std::fprintf(stderr, "vespera: %s\n%s", error.c_str(), Platform::UsageText());
      return 2;
    case Platform::CommandLineResult::Run:
      break;
  }
  if (!Platform::ApplyScreensaverTarget(std::getenv("XSCREENSAVER_WINDOW"), &options, &error)) {
    std::fprintf(stderr, "vespera: %s\n%s", error.c_str(), Platform::UsageText());
    return 2;
  }
  std::vector<Platform::ScriptEvent> script;
  if (!options.script.empty() && !Platform::LoadScript(options.script, &script, &error)) {
    std::fprintf(stderr, "vespera: --script %s: %s\n", options.script.c_str(), error.c_str());
    return 2;
  }
  Outputs outputs(options);
  if (!outputs.Check(&error)) {  // last of the checks: it may make the --record folder
    std::fprintf(stderr, "vespera: %s\n", error.c_str());
    return 2;
  }
  if (!options.resources.empty()) Platform::SetResourceDirectory(options.resources);
  // A recorded script names the seed its run used, so the run must hold one seed.
  if (!options.saveScript.empty() && !options.seed) options.seed = Platform::RandomSeed();
  if (options.seed) Platform::SetRandomSeedOverride(*options.seed);
  if (!Platform::FindResources(EAGLView::resourceFiles(), &error)) {
    std::fprintf(stderr, "vespera: %s\n", error.c_str());
    return 1;
  }
  if (!outputs.Start(&error)) {
    std::fprintf(stderr, "vespera: %s\n", error.c_str());
    return 1;
  }

  std::unique_ptr<RememberedSettings> settings;
  if (Platform::UsesSettings(options)) settings = std::make_unique<RememberedSettings>();

  VideoRun video;
  if (!options.video.empty()) {
    video.path = options.video;
    video.progress = std::make_unique<Platform::Progress>(options.video, options.frames);
    EAGLView::renderSoundIntoBlocks(Platform::FrameOutput::kSampleRate);
  }

  Platform::ScriptRecorder recorder;
  Platform::FrameHooks hooks;
  hooks.script = &script;
  if (!options.saveScript.empty()) hooks.recorder = &recorder;
  hooks.afterFrame = [&](long frame) {
    if (settings) settings->AfterFrame(frame, theView);
    if (!video.path.empty() && !video.failed) AddVideoFrame(&video, frame);
    std::string line;
    if (!options.trace.empty()) {
      line = theView->traceLine(frame);
      theView->startedSounds.clear();
    }
    outputs.AfterFrame(frame, line);
  };
  bool videoFailed = false;
  hooks.finished = [&] {
    outputs.Finish();
    if (!video.path.empty() && !FinishVideo(&video)) videoFailed = true;
  };

  const auto load = [&](Platform::Layer* layer) {
    layer->keepsPresentedFrames = outputs.readsFrames() || !video.path.empty();
    return LoadMainInterface(layer, options);
  };
  // The screensaver daemon's signals are how a screensaver is meant to end.
  if (options.screensaver) hooks.statusAfterSignal = [](int) { return 0; };
  const int status = Platform::ApplicationMain(options, load, hooks);
  bool scriptFailed = false;
  // A run ended by a signal still keeps what the user played.
  if ((status == 0 || status > 128) && !options.saveScript.empty()) {
    const std::string text = recorder.text(*options.seed);
    std::string reason;
    if (!Platform::OutputFile::WriteWhole(options.saveScript, text.data(), text.size(), &reason)) {
      std::fprintf(stderr, "vespera: cannot write --save-script %s: %s\n", options.saveScript.c_str(), reason.c_str());
      scriptFailed = true;
    }
  }
  return outputs.failed() || videoFailed || scriptFailed ? 1 : status;
}
