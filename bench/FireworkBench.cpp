// Fireworks through their lives, headless at the show's surface size: the cost
// of Draw + Update (+ glFinish, so the software renderer's work is counted) per
// frame, and the heap allocations of our own code per frame, counted by a
// replaced operator new: a frame allocates only at a launch or a burst.
#include "BenchGL.h"
#include "Classes/Firework.h"
#include "MathUtils.h"

#include <benchmark/benchmark.h>


#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

long gAllocations = 0;  // the show is single-threaded; so is every benchmark here

}  // namespace

// Every new and new[] of the program goes through here (the array and nothrow
// forms call it), so the count covers our code; the GL driver allocates with malloc.
// Out of line: inlined, malloc and free around a new expression look mismatched
// to the compiler.
__attribute__((noinline)) void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float DT = 1.0f / 60;

enum Kind { TRAILS, RING, SMILEY, STREAMER, EXPLOSION, KINDS };
const char* const KIND_NAMES[KINDS] = {"Trails", "Ring", "Smiley", "Streamer", "Explosion"};
// The burst's draw u picks the kind: [0, 0.2), [0.2, 0.3), [0.3, 0.35), [0.35, 0.4), [0.4, 1].
constexpr double KIND_FROM[KINDS] = {0, 0.2, 0.3, 0.35, 0.4};
constexpr double KIND_TO[KINDS] = {0.2, 0.3, 0.35, 0.4, 1.01};

// A seed whose first draw makes a burst of `kind`.
unsigned SeedFor(Kind kind) {
  static std::array<unsigned, KINDS> seeds{};
  if (seeds[kind] == 0) {
    for (unsigned seed = 1;; ++seed) {
      srand(seed);
      const double u = UnitRandom();
      if (u >= KIND_FROM[kind] && u < KIND_TO[kind]) {
        seeds[kind] = seed;
        break;
      }
    }
  }
  return seeds[kind];
}

// A firework as the view launches one: spark sprite, both burst sprites, at the
// centre at the middle row's rise speed, bursting into `kind`.
struct Shot {
  Firework* firework;
  Kind kind;
};

Shot Launch(Kind kind, float x) {
  Firework* f = new Firework(benchgl::SparkTexture(), x, 0, 0);
  f->spriteTexture1 = benchgl::SparkTexture();
  f->spriteTexture2 = benchgl::SparkleTexture();
  return {f, kind};
}

// One slot's Draw then Update; true when the update burst the rocket.
bool Step(Shot& shot, float dt, int count) {
  Firework* f = shot.firework;
  f->Draw(dt, count);
  const bool rising = f->rocket != nullptr;
  if (rising && f->time + dt > f->burstTime) srand(SeedFor(shot.kind));
  f->Update(dt);
  return rising && f->rocket == nullptr;
}

// Heap allocations in frames with neither a launch nor a burst, reported as a
// counter that must read 0, beside the allocations a launch and a burst take.
struct AllocationLedger {
  long quiet = 0, launches = 0, launchAllocations = 0, bursts = 0, burstAllocations = 0;
  void Report(benchmark::State& state) const {
    state.counters["allocs_quiet_frames"] = static_cast<double>(quiet);
    if (launches) state.counters["allocs_per_launch"] = static_cast<double>(launchAllocations) / launches;
    if (bursts) state.counters["allocs_per_burst"] = static_cast<double>(burstAllocations) / bursts;
  }
};

// The frame without fireworks (clear, projection, camera, glFinish): the base
// the per-frame figures below stand on.
void BM_EmptyFrame(benchmark::State& state) {
  if (!benchgl::Available()) {
    state.SkipWithError("no OpenGL ES 1.1");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    benchgl::BeginFrame(w, h);
    glFinish();
  }
}
BENCHMARK(BM_EmptyFrame)->Args({320, 480})->Args({640, 960})->Unit(benchmark::kMicrosecond);

// One firework of each kind from launch to done, alone in the show.
void BM_FireworkLife(benchmark::State& state) {
  if (!benchgl::Available()) {
    state.SkipWithError("no OpenGL ES 1.1");
    return;
  }
  const Kind kind = static_cast<Kind>(state.range(0));
  state.SetLabel(KIND_NAMES[kind]);
  AllocationLedger ledger;
  long frames = 0;
  double frameNanoseconds = 0;
  for (auto _ : state) {
    long before = gAllocations;
    Shot shot = Launch(kind, 0);
    ++ledger.launches;
    ledger.launchAllocations += gAllocations - before;
    while (!shot.firework->done) {
      const auto start = std::chrono::steady_clock::now();
      before = gAllocations;
      benchgl::BeginFrame(320, 480);
      const bool burst = Step(shot, DT, 1);
      glFinish();
      const long allocated = gAllocations - before;
      frameNanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      ++frames;
      if (burst) {
        ++ledger.bursts;
        ledger.burstAllocations += allocated;
      } else {
        ledger.quiet += allocated;
      }
    }
    delete shot.firework;
  }
  state.counters["frames_per_life"] = static_cast<double>(frames) / state.iterations();
  state.counters["ns_per_frame"] = frameNanoseconds / frames;
  ledger.Report(state);
}
BENCHMARK(BM_FireworkLife)->DenseRange(0, KINDS - 1)->Unit(benchmark::kMillisecond);

// The busy show: 15 fireworks always alive, launched 0.4 s apart and relaunched
// as each one finishes, kinds in turn; one iteration is one frame.
void BM_FifteenLive(benchmark::State& state) {
  if (!benchgl::Available()) {
    state.SkipWithError("no OpenGL ES 1.1");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<Shot> slots;
  int nextKind = 0;
  for (int k = 0; k < 15; ++k) {
    slots.push_back(Launch(static_cast<Kind>(nextKind++ % KINDS), -40 + 6.0f * k));
    // Stagger: the first is oldest; 24 frames between launches.
    for (int frame = 0; frame < 24; ++frame) {
      benchgl::BeginFrame(w, h);
      for (Shot& s : slots) Step(s, DT, static_cast<int>(slots.size()));
    }
  }
  AllocationLedger ledger;
  for (auto _ : state) {
    long before = gAllocations;
    long relaunchAllocations = 0;
    int bursts = 0, launches = 0;
    benchgl::BeginFrame(w, h);
    for (size_t k = 0; k < slots.size(); ++k) {
      bursts += Step(slots[k], DT, 15);
      if (slots[k].firework->done) {
        const long beforeLaunch = gAllocations;
        delete slots[k].firework;
        slots[k] = Launch(static_cast<Kind>(nextKind++ % KINDS), -40 + 6 * static_cast<float>(k));
        relaunchAllocations += gAllocations - beforeLaunch;
        ++launches;
      }
    }
    glFinish();
    const long allocated = gAllocations - before;
    ledger.launches += launches;
    ledger.launchAllocations += relaunchAllocations;
    if (launches == 0 && bursts == 0) ledger.quiet += allocated;
    if (bursts > 0) {
      ledger.bursts += bursts;
      ledger.burstAllocations += allocated - relaunchAllocations;
    }
  }
  for (Shot& s : slots) delete s.firework;
  ledger.Report(state);
}
BENCHMARK(BM_FifteenLive)->Args({320, 480})->Args({640, 960})->Unit(benchmark::kMicrosecond);

// The busiest frames: 15 fireworks of all kinds in the first second after their
// bursts. One iteration is one frame; every 60 frames a fresh set is burst.
void BM_FifteenBursting(benchmark::State& state) {
  if (!benchgl::Available()) {
    state.SkipWithError("no OpenGL ES 1.1");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<Shot> slots;
  int frame = 60;
  for (auto _ : state) {
    if (frame == 60) {
      state.PauseTiming();
      for (Shot& s : slots) delete s.firework;
      slots.clear();
      for (int k = 0; k < 15; ++k) {
        slots.push_back(Launch(static_cast<Kind>(k % KINDS), -40 + 6.0f * k));
        Step(slots.back(), slots.back().firework->burstTime + 0.001f, 15);
      }
      frame = 0;
      state.ResumeTiming();
    }
    benchgl::BeginFrame(w, h);
    for (Shot& s : slots) Step(s, DT, 15);
    glFinish();
    ++frame;
  }
  for (Shot& s : slots) delete s.firework;
}
BENCHMARK(BM_FifteenBursting)->Args({320, 480})->Args({640, 960})->Unit(benchmark::kMicrosecond);

}  // namespace

// Weak, so that a benchmark runner of the project's own takes precedence.
__attribute__((weak)) int main(int argc, char** argv) {
  // As the show does at start-up: keep the renderer's large per-draw buffers mapped.
  Platform::GLES::KeepLargeAllocationsMapped();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
