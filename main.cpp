// Vespera: an interactive 3D fireworks show.
#include "Classes/EAGLView.h"
#include "Classes/VesperaAppDelegate.h"
#include "Platform/Application.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/CommandLine.h"
#include "Platform/GLES.h"
#include "Platform/Image.h"
#include "Platform/Script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// The main interface: the view on the layer, its window and the delegate.
Platform::ApplicationDelegate* LoadMainInterface(Platform::Layer* layer, const ShowOptions& show) {
  EAGLView* view = EAGLView::initWithCoder(layer, show);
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
  if (!Platform::ApplyScreensaverTarget(std::getenv("XSCREENSAVER_WINDOW"), &options, &error)) {
    std::fprintf(stderr, "vespera: %s\n%s", error.c_str(), Platform::UsageText());
    return 2;
  }
  if (!options.record.empty() && mkdir(options.record.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "vespera: --record: cannot create %s: %s\n%s", options.record.c_str(), std::strerror(errno),
                 Platform::UsageText());
    return 2;
  }
  if (!options.resources.empty()) Platform::SetResourceDirectory(options.resources);
  if (options.seed) Platform::SetRandomSeedOverride(*options.seed);

  std::vector<Platform::ScriptEvent> script;
  if (!options.script.empty() && !Platform::LoadScript(options.script, &script, &error)) {
    std::fprintf(stderr, "vespera: --script %s: %s\n", options.script.c_str(), error.c_str());
    return 2;
  }
  if (!Platform::FindResources(EAGLView::resourceFiles(), &error)) {
    std::fprintf(stderr, "vespera: %s\n", error.c_str());
    return 1;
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

  Platform::FrameHooks hooks;
  hooks.script = &script;
  hooks.afterFrame = [&](long frame) {
    if (trace) {
      const std::string line = theView->traceLine(frame);
      std::fprintf(trace.get(), "%s\n", line.c_str());
      theView->startedSounds.clear();
    }
    if (!options.record.empty()) SavePresentedFrame(RecordedFramePath(options.record, frame));
  };
  bool screenshotFailed = false;
  if (!options.screenshot.empty())
    hooks.finished = [&] { screenshotFailed = !SavePresentedFrame(options.screenshot); };

  const ShowOptions show = ShowOptionsFrom(options);
  const int status = Platform::ApplicationMain(
      options, [&show](Platform::Layer* layer) { return LoadMainInterface(layer, show); }, hooks);
  return status != 0 ? status : (screenshotFailed ? 1 : 0);
}
