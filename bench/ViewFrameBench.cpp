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

// The help picture while it fades (its opacity new every frame, so drawn over the
// scene each time), against the same frames with the help dismissed; the bar shows
// in both. Their difference is what the fading picture costs a frame.
void BM_FadingHelp(benchmark::State& state) {
  BenchView bench(2);
  if (bench.view == nullptr) {
    state.SkipWithError("no view: no OpenGL ES 1.1");
    return;
  }
  bench.view->displayInitialHelp = state.range(0) != 0;
  int frame = 0;
  for (auto _ : state) {
    bench.view->uiAlpha = ++frame % 2 ? 0.8f : 0.6f;
    Platform::AdvanceVirtualClock(1.0 / 60.0);
    bench.view->drawView();
  }
}
BENCHMARK(BM_FadingHelp)->ArgName("help")->Arg(1)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(300)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
