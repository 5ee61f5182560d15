// Vespera: an interactive 3D fireworks show.
#include "Platform/Application.h"
#include "Platform/GLES.h"
#include "Run/CommandLine.h"
#include "Run/OutputFile.h"
#include "Run/ShowRun.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  Harness::OpenClosedStandardStreams();
  Platform::GLES::KeepLargeAllocationsMapped();

  // The options: wrong ones are one line and the usage, status 2.
  Harness::Options options;
  std::string error;
  switch (Harness::ParseCommandLine(argc, argv, &options, &error)) {
    case Harness::CommandLineResult::Help:
      std::fputs(Harness::UsageText(), stdout);
      return 0;
    case Harness::CommandLineResult::Version:
      std::printf("vespera %s\n", VESPERA_VERSION);
      return 0;
    case Harness::CommandLineResult::Error:
      std::fprintf(stderr, "vespera: %s\n%s", error.c_str(), Harness::UsageText());
      return 2;
    case Harness::CommandLineResult::Run:
      break;
  }
  if (!Harness::ApplyScreensaverTarget(std::getenv("XSCREENSAVER_WINDOW"), &options, &error)) {
    std::fprintf(stderr, "vespera: %s\n%s", error.c_str(), Harness::UsageText());
    return 2;
  }

  // The run: its inputs and outputs checked, then the show until it ends.
  Harness::ShowRun run(&options);
  if (const int status = run.Prepare(); status != 0) return status;
  return run.Finish(Platform::ApplicationMain(options, run.loader(), run.hooks()));
}
