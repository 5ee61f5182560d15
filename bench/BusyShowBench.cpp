// The busiest show: taps keep all 15 firework slots in the air for 60 s of show
// time, headless at 1x and 2x. Each frame (launch, update, draw, present) is timed
// on its own; the counters give the median, the 95th percentile and the worst.
// BM_BusyShowLitSky is the same show with the bursts lighting the sky.
#include "BenchView.h"
#include "Platform/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void RunBusyShow(benchmark::State& state, bool litSky) {
  Platform::SetRandomSeedOverride(7);
  BenchView bench(static_cast<int>(state.range(0)));
  EAGLView* view = bench.view;
  if (view == nullptr) {
    state.SkipWithError("no view: no OpenGL ES 1.1");
    return;
  }
  view->litSky = litSky;
  std::vector<double> frameMs;
  int busiest = 0;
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
    }
  }
  std::vector<double> sorted = frameMs;
  std::sort(sorted.begin(), sorted.end());
  state.counters["median_ms"] = sorted[sorted.size() / 2];
  state.counters["p95_ms"] = sorted[sorted.size() * 95 / 100];
  state.counters["max_ms"] = sorted.back();
  state.counters["most_fireworks"] = busiest;
}
void BM_BusyShow(benchmark::State& state) { RunBusyShow(state, false); }
void BM_BusyShowLitSky(benchmark::State& state) { RunBusyShow(state, true); }
BENCHMARK(BM_BusyShow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BusyShowLitSky)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
