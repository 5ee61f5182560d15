#include "BenchView.h"

#include "BenchGL.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/desktop/Window.h"

#include <SDL2/SDL.h>

BenchView::BenchView(int scale) {
  if (!benchgl::Available()) return;  // brings up SDL's offscreen video
  Platform::SetResourceDirectory(VESPERA_RESOURCES_DIR);
  Platform::UseVirtualClock();
  window = SDL_CreateWindow("bench", 0, 0, 320 * scale, 480 * scale, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return;
  layer.backend()->glWindow = window;
  layer.FitInto(320 * scale, 480 * scale);
  view = EAGLView::initWithCoder(&layer);
}

BenchView::~BenchView() {
  delete view;
  if (window) SDL_DestroyWindow(window);
}
