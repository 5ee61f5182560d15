// The busiest show: taps keep all 15 firework slots in the air for 60 s of show
// time, headless at 1x and 2x. Each frame (launch, update, draw, present) is timed
// on its own; the counters give the median, the 95th percentile and the worst.
// BM_BusyShowLitSky is the same show with the bursts lighting the sky; BM_BusyGrandShow
// fires the catalogue's shells instead, and counts what the busiest frame drew.
// BM_ShellKind is one 4-inch shell of each kind from burst to last spark: its most
// stars, sparks and quads at once (no GL: the star system's own step).
#include "BenchView.h"
#include "Classes/Firework.h"
#include "Classes/ShellRise.h"
#include "Classes/ShellStars.h"
#include "Platform/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the fireworks in the sky drew this frame: stars, sparks, quads (smoke included).
struct Drawn {
  int stars = 0, sparks = 0, quads = 0;
};
Drawn DrawnBy(const EAGLView& view) {
  Drawn drawn;
  for (const Firework* firework : view.myFireworks) {
    if (firework == nullptr) continue;
    if (const auto* stars = dynamic_cast<const ShellStars*>(firework->effect)) {
      drawn.stars += stars->LiveStars();
      drawn.sparks += stars->LiveSparks();
      drawn.quads += stars->QuadsDrawn();
    }
    if (const auto* rise = dynamic_cast<const ShellRise*>(firework->rocket)) drawn.sparks += static_cast<int>(rise->sparks.size());
  }
  drawn.quads += static_cast<int>(view.smoke.puffs.size());
  return drawn;
}

void RunBusyShow(benchmark::State& state, bool litSky, const char* shells = "classic") {
  Platform::SetRandomSeedOverride(7);
  BenchView bench(static_cast<int>(state.range(0)));
  EAGLView* view = bench.view;
  if (view == nullptr) {
    state.SkipWithError("no view: no OpenGL ES 1.1");
    return;
  }
  view->litSky = litSky;
  std::string error;
  ParseShellSet(shells, &view->showOptions.shells, &error);
  std::vector<double> frameMs;
  int busiest = 0;
  Drawn most;
  for (auto _ : state) {
    frameMs.clear();
    for (int frame = 1; frame <= 3600; ++frame) {
      // A tap every fourth frame, across the sky: a launch whenever a slot frees up.
      if (frame % 4 == 0) {
        const float x = 40.0f + (frame * 37) % 240, y = 60.0f + (frame * 53) % 300;
        view->touchesBegan({{x, y, 0}});
        view->touchesEnded({{x, y, 0}});
      }
      Platform::AdvanceVirtualClock(1.0 / 60.0);
      const auto start = std::chrono::steady_clock::now();
      view->drawView();
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      busiest = std::max(busiest, view->currentCount);
      const Drawn drawn = DrawnBy(*view);
      most.stars = std::max(most.stars, drawn.stars);
      most.sparks = std::max(most.sparks, drawn.sparks);
      most.quads = std::max(most.quads, drawn.quads);
    }
  }
  std::vector<double> sorted = frameMs;
  std::sort(sorted.begin(), sorted.end());
  state.counters["median_ms"] = sorted[sorted.size() / 2];
  state.counters["p95_ms"] = sorted[sorted.size() * 95 / 100];
  state.counters["max_ms"] = sorted.back();
  state.counters["most_fireworks"] = busiest;
  if (!view->showOptions.shells.classic) {
    state.counters["most_stars"] = most.stars;
    state.counters["most_sparks"] = most.sparks;
    state.counters["most_quads"] = most.quads;
  }
}
void BM_BusyShow(benchmark::State& state) { RunBusyShow(state, false); }
void BM_BusyShowLitSky(benchmark::State& state) { RunBusyShow(state, true); }
void BM_BusyGrandShow(benchmark::State& state) { RunBusyShow(state, false, "grand"); }
BENCHMARK(BM_BusyShow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BusyGrandShow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BusyShowLitSky)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShellKind(benchmark::State& state) {
  const ShellKind& kind = ShellKinds()[static_cast<size_t>(state.range(0))];
  state.SetLabel(kind.name);
  int stars = 0, sparks = 0;
  for (auto _ : state) {
    std::srand(7);
    Shell shell = DressShell(kind);
    shell.calibre = 4;
    ShellStars burst(shell);
    burst.Reset(Vector3f(0, 0, 0));
    for (float t = 0; t < burst.Duration(); t += 1.0f / 60) {
      burst.Step(1.0f / 60);
      stars = std::max(stars, burst.LiveStars());
      sparks = std::max(sparks, burst.LiveSparks());
    }
  }
  state.counters["most_stars"] = stars;
  state.counters["most_sparks"] = sparks;
}
BENCHMARK(BM_ShellKind)->DenseRange(0, 13)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
