// The view's whole frame (drawView: clock, camera, ground, stars, fireworks,
// present) headless at 1x and 2x, with the show's own pictures. Present finishes
// the frame's drawing headless, so the software renderer's work is counted.
#include "BenchView.h"
#include "Platform/Clock.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ViewFrame(benchmark::State& state) {
  BenchView bench(static_cast<int>(state.range(0)));
  if (bench.view == nullptr) {
    state.SkipWithError("no view: no OpenGL ES 1.1");
    return;
  }
  for (auto _ : state) {
    Platform::AdvanceVirtualClock(1.0 / 60.0);
    bench.view->drawView();
  }
}
BENCHMARK(BM_ViewFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
