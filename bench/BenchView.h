// A real view for the benchmarks, headless at a given scale, with the show's own
// pictures and the fixed-step clock.
#pragma once

#include "Classes/EAGLView.h"
#include "Platform/HeadlessSurface.h"

struct BenchView {
  explicit BenchView(int scale);
  ~BenchView();
  BenchView(const BenchView&) = delete;
  BenchView& operator=(const BenchView&) = delete;

  EAGLView* view = nullptr;  // null when it could not be made (no GL ES 1.1)
  Platform::Layer layer;
  Platform::HeadlessSurface surface;  // the layer's, made after it
};
