// The view's whole frame (drawView: clock, camera, ground, stars, fireworks,
// present) headless at 1x and 2x, with the show's own pictures. Present finishes
// the frame's drawing headless, so the software renderer's work is counted.
#include "BenchGL.h"
#include "Classes/EAGLView.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

namespace {

void BM_ViewFrame(benchmark::State& state) {
  if (!benchgl::Available()) {
    state.SkipWithError("no OpenGL ES 1.1");
    return;
  }
  const int scale = static_cast<int>(state.range(0));
  Platform::SetResourceDirectory(VESPERA_RESOURCES_DIR);
  Platform::UseVirtualClock();
  SDL_Window* window =
      SDL_CreateWindow("frame", 0, 0, 320 * scale, 480 * scale, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  Platform::Layer layer;
  layer.glWindow = window;
  layer.FitInto(320 * scale, 480 * scale);
  EAGLView* view = EAGLView::initWithCoder(&layer);
  if (view == nullptr) {
    state.SkipWithError("the view could not be created");
    SDL_DestroyWindow(window);
    return;
  }
  for (auto _ : state) {
    Platform::AdvanceVirtualClock(1.0 / 60.0);
    view->drawView();
  }
  delete view;
  SDL_DestroyWindow(window);
}
BENCHMARK(BM_ViewFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
