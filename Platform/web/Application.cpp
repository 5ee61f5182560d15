// Application shell in a web page: the canvas, the browser's frame callback and the
// page's events. The run loop is start / one frame / finish: the browser calls the
// frame once per display refresh, which runs the frame steps (the work of worker
// threads, which a page has none of) and the earliest timer when it is due. The
// canvas fills the page; the layer's phone box sits in it as in a desktop window.
// The canvas's pixels per CSS pixel follow the frames' times (a frame-time
// controller, never below one pixel per two CSS pixels) unless the page pins them
// (quality=); the box sits at the bottom of a tall screen, inside its safe area.
// The page hidden = resign active, and the show clock holds still until it is shown
// again (= become active). In screensaver mode the page's input events are not
// listened to. A page never quits by itself: the run ends only after --frames
// frames. No URL option names a script, so the harness's frame hook has nothing to
// deliver; the page cannot resize its own window.
#include "Platform/Application.h"

#include "Platform/Clock.h"
#include "Platform/FrameSteps.h"
#include "Platform/FrameTimers.h"
#include "Platform/Input.h"
#include "Platform/Interface.h"
#include "Platform/ScaleController.h"
#include "Platform/web/Canvas.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Platform {
namespace {

double MonotonicSeconds() { return emscripten_get_now() / 1000.0; }

struct RunLoop {
  FrameTimers timers{MonotonicSeconds};
  Layer layer;
  ShellOptions options;
  FrameHooks hooks;
  std::unique_ptr<ApplicationDelegate> delegate;
  View* view = nullptr;
  std::unique_ptr<Input> input;
  long frame = 0;
  bool quit = false;
  int maxSurfaceSide = kMaxSurfaceSide;  // known once GL is
  double pinnedRatio = 0;  // pixels per CSS pixel that the page pins; 0: the controller's
  double density = 0;      // the screen's, which the controller's floor was made for
  ScaleController scale;
  double lastFrameAt = 0;  // when the last timer frame began; 0: nothing to measure from
};

// Lives for the page's lifetime: the browser calls back into it after main returns.
RunLoop* loop = nullptr;

// The fewest pixels per CSS pixel the controller goes down to.
constexpr double kLowestPixelRatio = 0.5;

double PixelsPerCssPixel() { return loop->pinnedRatio > 0 ? loop->pinnedRatio : loop->density * loop->scale.scale(); }

// The canvas and the phone box for the viewport and the pixels the frames may draw;
// true when either changed.
bool FitLayer() {
  const double density = DevicePixelRatio();
  if (density != loop->density) {
    ScaleController::Settings settings;
    settings.floor = std::min(1.0, kLowestPixelRatio / density);
    loop->scale = ScaleController(settings);
    loop->density = density;
  }
  int w = 0, h = 0;
  PixelRect safeArea;
  FitCanvas(PixelsPerCssPixel(), loop->maxSurfaceSide, &w, &h, &safeArea);
  const PixelRect box = loop->layer.phoneBox();
  const int oldWidth = loop->layer.pixelWidth(), oldHeight = loop->layer.pixelHeight();
  loop->layer.FitInto(w, h, safeArea, Layer::TallBox::Bottom);
  return w != oldWidth || h != oldHeight || loop->layer.phoneBox() != box;
}

// The viewport changed: a new layout, and the frames before say nothing about the next.
void LayOut() {
  loop->scale.Restart();
  if (FitLayer() && loop->view) loop->view->layoutSubviews();
}

// The controller chose another scale: the same picture in more or fewer pixels.
void Rescale() {
  if (FitLayer() && loop->view) loop->view->surfaceResized();
}

// The time since the last timer frame, against the timer's interval.
void MeasureFrame(double interval) {
  const double now = MonotonicSeconds(), last = loop->lastFrameAt;
  loop->lastFrameAt = now;
  if (loop->pinnedRatio > 0 || last == 0) return;
  if (loop->scale.AddFrame(now - last, interval)) Rescale();
}

// The largest canvas WebGL can draw into, and never more than kMaxSurfaceSide a
// side. Needs the view's context current.
void LimitSurface() {
  GLint largest = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  for (GLint side : {largest, viewport[0], viewport[1]})
    if (side > 0) loop->maxSurfaceSide = std::min(loop->maxSurfaceSide, static_cast<int>(side));
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
  LayOut();
  return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  if (event->hidden) {
    loop->input->CancelTouches();
    loop->delegate->applicationWillResignActive();
    HoldClock();
  } else {
    ReleaseClock();
    loop->scale.Restart();
    loop->lastFrameAt = 0;
    loop->delegate->applicationDidBecomeActive();
  }
  return EM_FALSE;
}

void Finish();

// What frame hooks may do to the show.
class PageShell : public Shell {
 public:
  View* view() override { return loop->view; }
  Input* input() override { return loop->input.get(); }
  void resignActive() override { loop->delegate->applicationWillResignActive(); }
  void becomeActive() override { loop->delegate->applicationDidBecomeActive(); }
  void resizeWindow(int, int) override {}
};

// One display refresh: runs the earliest timer when it is due (within half a refresh,
// so a 60 Hz timer on a 60 Hz display fires every refresh).
void OneFrame() {
  if (loop->quit || (loop->options.frames >= 0 && loop->frame >= loop->options.frames)) {
    Finish();
    return;
  }
  RunFrameSteps();
  const Timer* timer = loop->timers.Earliest();
  if (timer == nullptr || timer->nextFire - MonotonicSeconds() > 0.008) return;
  // Before the frame draws, so that a new canvas size never shows an empty canvas.
  MeasureFrame(timer->interval);
  const long frame = ++loop->frame;
  if (loop->hooks.beforeFrame) {
    PageShell shell;
    loop->hooks.beforeFrame(frame, shell);
  }
  loop->input->BeforeFrame();
  loop->timers.FireEarliest([frame] {
    if (loop->hooks.afterFrame) loop->hooks.afterFrame(frame);
    EM_ASM({ Module['frames'] = $0; }, frame);  // the page's frame-rate figure
  });
}

// Makes the view and its delegate on the canvas and draws frame 0; false when the
// page cannot show the show.
bool Start(const MainInterfaceLoader& loadMainInterface) {
  if (loop->options.fixedStep) UseVirtualClock();
  loop->pinnedRatio = EM_ASM_DOUBLE({ return Module['pixelQuality'] || 0; });
  LayOut();
  SetCurrentFrameTimers(&loop->timers);
  loop->view = MakeInterface(loadMainInterface, &loop->layer, &loop->delegate);
  if (loop->view == nullptr) return false;
  LimitSurface();
  LayOut();
  // A screensaver ignores the user: its input listens to no page event.
  loop->input = std::make_unique<Input>(loop->view, &loop->layer, /*headless=*/loop->options.screensaver);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  if (loop->hooks.afterFrame) loop->hooks.afterFrame(0);
  loop->delegate->applicationDidFinishLaunching();
  return true;
}

void Finish() {
  emscripten_cancel_main_loop();
  if (loop->hooks.finished) loop->hooks.finished();
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
  loop->input.reset();
  loop->delegate.reset();
  loop->timers.Clear();
  SetCurrentFrameTimers(nullptr);
}

}  // namespace

void SetStatusBarHidden(bool) {}

void Quit() {
  if (loop) loop->quit = true;
}

// Returns only when the show cannot start; otherwise the browser drives the frames
// and main's caller never sees a status (the page keeps running).
int ApplicationMain(const ShellOptions& options, const MainInterfaceLoader& loadMainInterface, const FrameHooks& hooks) {
  loop = new RunLoop();
  loop->options = options;
  loop->hooks = hooks;
  SetWorkersRunOnFrames(true);  // OneFrame runs them
  if (!Start(loadMainInterface)) {
    SetCurrentFrameTimers(nullptr);
    delete loop;
    loop = nullptr;
    return 1;
  }
  // Unwinds main without returning, so main's locals (the hooks' state) stay valid.
  emscripten_set_main_loop(OneFrame, 0, EM_TRUE);
  return 0;
}

}  // namespace Platform
