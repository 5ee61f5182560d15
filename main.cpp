// Vespera: an interactive 3D fireworks show.
#include "Classes/EAGLView.h"
#include "Classes/VesperaAppDelegate.h"
#include "Platform/Application.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/CommandLine.h"
#include "Platform/GLES.h"
#include "Platform/Image.h"
#include "Platform/PendingFile.h"
#include "Platform/Progress.h"
#include "Platform/Script.h"
#include "Platform/ScriptRecorder.h"
#include "Platform/VideoWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool SavePresentedFrame(const std::string& path) {
  Platform::GLContext* context = Platform::GLContext::CurrentContext();
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  std::string error;
  if (context == nullptr || !context->ReadPresentedPixels(&w, &h, &pixels)) {
    std::fprintf(stderr, "vespera: no frame to write to %s\n", path.c_str());
    return false;
  }
  if (!Platform::WritePNGFile(path, w, h, pixels.data(), &error)) {
    std::fprintf(stderr, "vespera: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

std::string RecordedFramePath(const std::string& folder, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06ld.png", frame);
  return folder + name;
}

// A video run: the file, opened at frame 0 with the surface's size, takes every
// timer frame's picture and then its sound block.
struct VideoRun {
  std::string path;
  std::unique_ptr<Platform::FrameOutput> output;
  std::unique_ptr<Platform::Progress> progress;
  std::vector<uint8_t> pixels;
  std::vector<float> sound = std::vector<float>(2 * Platform::FrameOutput::kSamplesPerFrame);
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
  if (ok)
    run->progress->update(frame);
  else
    AbandonVideo(run, error);
}

// Completes the video after the last frame; false (reported) when it fails.
bool FinishVideo(VideoRun* run, long frames) {
  std::string error;
  if (run->failed || !run->output) return false;
  if (!run->output->finish(&error)) {
    AbandonVideo(run, error);
    return false;
  }
  run->progress->finish(frames);
  return true;
}

EAGLView* theView = nullptr;

// The main interface: the view on the layer, its window and the delegate.
Platform::ApplicationDelegate* LoadMainInterface(Platform::Layer* layer) {
  EAGLView* view = EAGLView::initWithCoder(layer);
  if (view == nullptr) return nullptr;
  theView = view;
  auto* delegate = new VesperaAppDelegate();
  delegate->setWindow(new Platform::Window(view));
  delegate->glView = view;
  return delegate;
}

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
  if (!options.record.empty() && mkdir(options.record.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "vespera: --record: cannot create %s: %s\n%s", options.record.c_str(), std::strerror(errno),
                 Platform::UsageText());
    return 2;
  }
  if (!options.resources.empty()) Platform::SetResourceDirectory(options.resources);
  // A recorded script names the seed its run used, so the run must hold one seed.
  if (!options.saveScript.empty() && !options.seed) options.seed = Platform::RandomSeed();
  if (options.seed) Platform::SetRandomSeedOverride(*options.seed);

  std::vector<Platform::ScriptEvent> script;
  if (!options.script.empty() && !Platform::LoadScript(options.script, &script, &error)) {
    std::fprintf(stderr, "vespera: --script %s: %s\n", options.script.c_str(), error.c_str());
    return 2;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> trace(nullptr, std::fclose);
  if (options.trace == "-") {
    // The trace keeps standard output to itself; the sound engine's console lines,
    // which also go there, move to standard error.
    std::fflush(stdout);
    const int traceFd = dup(STDOUT_FILENO);
    trace.reset(traceFd >= 0 ? fdopen(traceFd, "w") : nullptr);
    if (!trace || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      std::fprintf(stderr, "vespera: --trace: cannot write to standard output\n");
      return 2;
    }
  } else if (!options.trace.empty()) {
    trace.reset(std::fopen(options.trace.c_str(), "w"));
    if (!trace) {
      std::fprintf(stderr, "vespera: --trace: cannot write %s: %s\n%s", options.trace.c_str(), std::strerror(errno),
                   Platform::UsageText());
      return 2;
    }
  }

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
    if (!video.path.empty() && !video.failed) AddVideoFrame(&video, frame);
    if (trace) {
      const std::string line = theView->traceLine(frame);
      std::fprintf(trace.get(), "%s\n", line.c_str());
      theView->startedSounds.clear();
    }
    if (!options.record.empty()) SavePresentedFrame(RecordedFramePath(options.record, frame));
  };
  bool outputFailed = false;
  hooks.finished = [&] {
    if (!options.screenshot.empty() && !SavePresentedFrame(options.screenshot)) outputFailed = true;
    if (!video.path.empty() && !FinishVideo(&video, options.frames)) outputFailed = true;
  };

  const int status = Platform::ApplicationMain(options, LoadMainInterface, hooks);
  if (status == 0 && !options.saveScript.empty() &&
      !Platform::WriteWholeFile(options.saveScript, recorder.text(*options.seed), &error)) {
    std::fprintf(stderr, "vespera: %s\n", error.c_str());
    outputFailed = true;
  }
  return status != 0 ? status : (outputFailed ? 1 : 0);
}
