#include "Platform/Application.h"

#include "Platform/Clock.h"
#include "Platform/desktop/ForeignWindow.h"
#include "Platform/desktop/Fullscreen.h"
#include "Platform/desktop/InputEvents.h"
#include "Platform/FrameTimers.h"
#include "Platform/GLES.h"
#include "Platform/HeadlessSurface.h"
#include "Platform/Input.h"
#include "Platform/Interface.h"
#include "Platform/ScaleController.h"
#include "Platform/desktop/Window.h"
#include "Platform/desktop/WindowIcon.h"

#include <SDL2/SDL.h>

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace Platform {

namespace {

double MonotonicSeconds() {
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

struct RunLoop {
  FrameTimers timers{MonotonicSeconds};
  const ShellOptions* options = nullptr;
  const FrameHooks* hooks = nullptr;
  SDL_Window* window = nullptr;    // the visible window, or headless the offscreen surface
  SDL_Window* glWindow = nullptr;  // carries the GL context: `window`, but for a foreign window
  Layer layer;
  std::unique_ptr<HeadlessSurface> headlessSurface;  // the layer's surface when headless
  bool quit = false;
  bool headless = false;
  bool screensaver = false;
  bool displayOpen = false;
  bool active = true;  // the delegate was last told the application is active
  std::unique_ptr<ApplicationDelegate> delegate;
  View* view = nullptr;
  std::unique_ptr<Input> input;
  long frame = 0;  // the last timer frame run
  int maxSurfaceSide = kMaxSurfaceSide;  // known once GL is
  bool surfaceCapNoticed = false;
  InputObserver* observer = nullptr;  // notes the user's input
  // The scene's scale follows the frames' work times where that pays; null: the
  // scene keeps the scale it started with (--quality, else 1).
  std::unique_ptr<ScaleController> sceneScale;
};

RunLoop* loop = nullptr;

// The signals that end a run as quitting does: after the frame in hand, every output
// completed (and so no temporary file left behind).
constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
// Signals whose default would kill the run in the middle of a write; ignored, the
// write fails instead (EPIPE, EFBIG) and the output says so.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

// The signal that asked the run to end (one of kEndSignals), or 0.
volatile sig_atomic_t endSignal = 0;

// Notes the signal for the run loop, which ends after the frame it is in. A second
// one while the first is pending ends the process as the signal would by default.
void NoteEndSignal(int signo) {
  if (endSignal != 0) {
    signal(signo, SIG_DFL);
    raise(signo);
    return;
  }
  endSignal = signo;
}

// SDL's own handlers would turn SIGINT and SIGTERM into a quit event and leave SIGHUP
// deadly; ours end every run the same way, outputs completed.
void CatchEndSignals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  endSignal = 0;
  struct sigaction action = {};
  action.sa_handler = NoteEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a write in progress completes
  for (int signo : kEndSignals) sigaction(signo, &action, nullptr);
  for (int signo : kWriteSignals) signal(signo, SIG_IGN);
}

void ReleaseEndSignals() {
  for (int signo : kEndSignals) signal(signo, SIG_DFL);
  for (int signo : kWriteSignals) signal(signo, SIG_DFL);
}

bool Ending() { return loop->quit || endSignal != 0; }

// A screensaver target's owner may take its window away at any time: that ends the
// run as a signal would, with status 0.
bool HasForeignWindow() { return !loop->headless && loop->window != loop->glWindow; }

// The largest whole or half scale at which the phone's 320 x 480 points, with a
// window frame of the given size, fit the usable desktop area.
double FittingScale(int frameWidth, int frameHeight) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const double fit = std::min((usable.w - frameWidth) / 320.0, (usable.h - frameHeight) / 480.0);
  return std::max(0.5, std::floor(fit * 2) / 2);
}

// The window's first scale: --scale, no larger than fits, else the largest that fits.
double WindowScale(const ShellOptions& options) {
  if (options.fullscreen) return options.scale > 0 ? options.scale : FittingScale(0, 0);
  const double fits = FittingScale(0, 0);
  return options.scale > 0 ? std::min<double>(options.scale, fits) : fits;
}

// Once the window has its frame, a scale that with the frame does not fit is reduced.
void FitFramedWindow(const ShellOptions& options, double* scale) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (options.fullscreen || options.width > 0 ||
      SDL_GetWindowBordersSize(loop->window, &top, &left, &bottom, &right) != 0)
    return;
  const double framed = FittingScale(left + right, top + bottom);
  if (*scale <= framed) return;
  *scale = framed;
  SDL_SetWindowSize(loop->window, static_cast<int>(std::lround(320 * framed)), static_cast<int>(std::lround(480 * framed)));
  SDL_SetWindowPosition(loop->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// True when the layer's size changed.
bool RefitLayer() {
  int w = 0, h = 0;
  SDL_GetWindowSize(loop->window, &w, &h);
  const int oldW = loop->layer.pixelWidth(), oldH = loop->layer.pixelHeight();
  loop->layer.FitInto(w, h);
  return loop->layer.pixelWidth() != oldW || loop->layer.pixelHeight() != oldH;
}

void LayOut() {
  if (!RefitLayer()) return;
  if (loop->view) loop->view->layoutSubviews();
  if (loop->sceneScale) loop->sceneScale->Restart();  // the frames before say nothing of the new size
}

// A window needs a windowing system; SDL would otherwise fall back to drawing
// offscreen and the user would see nothing.
bool HasWindowingSystem() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return true;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

bool IsOffscreenDriver(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// A --size larger than the usable desktop (with the window's frame) is reduced to
// fit, its shape kept, and said so, as a --scale that does not fit is.
void FitAskedSize(const ShellOptions& options) {
  SDL_Rect usable;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (options.width == 0 || options.fullscreen || SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  SDL_GetWindowBordersSize(loop->window, &top, &left, &bottom, &right);
  const double fit = std::min({1.0, double(usable.w - left - right) / options.width,
                               double(usable.h - top - bottom) / options.height});
  if (fit >= 1) return;
  const int w = std::max(1, static_cast<int>(options.width * fit)), h = std::max(1, static_cast<int>(options.height * fit));
  SDL_SetWindowSize(loop->window, w, h);
  SDL_SetWindowPosition(loop->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  std::fprintf(stderr, "vespera: --size %dx%d does not fit the screen; using %dx%d\n", options.width, options.height, w,
               h);
}

// Our own window, at the size asked or the largest that fits.
void CreateOwnWindow(const ShellOptions& options) {
  double scale = WindowScale(options);
  const int w = options.width > 0 ? options.width : static_cast<int>(std::lround(320 * scale));
  const int h = options.width > 0 ? options.height : static_cast<int>(std::lround(480 * scale));
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  loop->window = SDL_CreateWindow("Vespera", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (loop->window == nullptr) return;
  SDL_SetWindowMinimumSize(loop->window, 80, 80);
  SetWindowIcon(loop->window);
  if (options.fullscreen) SetFullscreen(loop->window, true);
  FitFramedWindow(options, &scale);
  if (options.width == 0 && options.scale > scale)
    std::fprintf(stderr, "vespera: --scale %d does not fit the screen; using %g\n", options.scale, scale);
  FitAskedSize(options);
}

// Our own window, which the GL context draws into; or a screensaver target of
// someone else's and a hidden window for the GL context.
bool CreateWindows(const ShellOptions& options) {
  if (options.root || options.windowId != 0) {
    loop->glWindow = SDL_CreateWindow("Vespera GL", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    std::string error;
    if (loop->glWindow != nullptr) {
      loop->window = OpenForeignWindow(loop->glWindow, options.root, options.windowId, &error);
      if (loop->window == nullptr) {
        std::fprintf(stderr, "vespera: %s\n", error.c_str());
        SDL_DestroyWindow(loop->glWindow);
        return false;
      }
    }
  } else {
    CreateOwnWindow(options);
    loop->glWindow = loop->window;
  }
  if (loop->window == nullptr || loop->glWindow == nullptr) {
    std::fprintf(stderr, "vespera: cannot create the window: %s\n", SDL_GetError());
    if (loop->glWindow) SDL_DestroyWindow(loop->glWindow);
    return false;
  }
  return true;
}

// The program's headless surface: --size, else the phone's 320 x 480 points at
// --scale (default 1).
bool OpenHeadlessSurface(const ShellOptions& options) {
  const int scale = options.scale > 0 ? options.scale : 1;
  const int w = options.width > 0 ? options.width : 320 * scale, h = options.width > 0 ? options.height : 480 * scale;
  SDL_InitSubSystem(SDL_INIT_TIMER);
  loop->headlessSurface = std::make_unique<HeadlessSurface>(&loop->layer, w, h);
  if (!loop->headlessSurface->ok()) {
    std::fprintf(stderr, "vespera: %s\n", loop->headlessSurface->error().c_str());
    loop->headlessSurface.reset();
    SDL_Quit();
    return false;
  }
  loop->window = loop->glWindow = loop->layer.backend()->glWindow;
  return true;
}

bool OpenDisplay(const ShellOptions& options) {
  static const char* kNoDisplay = "vespera: no display to open a window on; set DISPLAY or run with --headless\n";
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  // Where present reads the picture back (a foreign window, or no GLX), the window
  // shows our pixels through shared memory; a GL-backed window surface would take
  // over the current GL context.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (options.headless) return OpenHeadlessSurface(options);
  if (std::getenv("WAYLAND_DISPLAY") == nullptr || options.root || options.windowId != 0)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");  // no noise from probing an absent Wayland; X windows are X's
  if (!HasWindowingSystem()) {
    std::fputs(kNoDisplay, stderr);
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "vespera: no display to open a window on (%s); set DISPLAY or run with --headless\n",
                 SDL_GetError());
    return false;
  }
  if (IsOffscreenDriver(SDL_GetCurrentVideoDriver())) {
    std::fputs(kNoDisplay, stderr);
    SDL_Quit();
    return false;
  }
  RequestGLES11();

  if (!CreateWindows(options)) {
    SDL_Quit();
    return false;
  }
  RefitLayer();
  return true;
}

void CloseDisplay() {
  if (loop->headlessSurface) {
    loop->headlessSurface.reset();
  } else {
    if (loop->window != loop->glWindow) {
      SDL_DestroyWindow(loop->window);
      SettleForeignWindow();
    }
    SDL_DestroyWindow(loop->glWindow);
  }
  SDL_Quit();
}

// Tells the delegate only of real changes: minimising sends both hidden and minimised.
void SetActive(bool active) {
  if (active == loop->active) return;
  loop->active = active;
  if (loop->observer) loop->observer->activeChanged(active);
  if (active)
    loop->delegate->applicationDidBecomeActive();
  else
    loop->delegate->applicationWillResignActive();
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (loop->observer) loop->observer->resized(event.data1, event.data2);
      LayOut();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      SetActive(false);
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      SetActive(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // The show goes on; only a finger held down loses its way back up.
      loop->input->CancelTouches();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      loop->quit = true;
      break;
    default:
      break;
  }
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      loop->quit = true;
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    default:
      if (!loop->screensaver) HandleInputEvent(loop->input.get(), event);  // the screensaver daemon owns the input
      break;
  }
}

void PumpEvents(double waitSeconds) {
  SDL_Event event;
  const int ms = static_cast<int>(waitSeconds * 1000.0);
  if (ms > 0 && SDL_WaitEventTimeout(&event, ms)) HandleEvent(event);
  while (SDL_PollEvent(&event)) HandleEvent(event);
}

// The largest surface GL can draw into, and never more than kMaxSurfaceSide a side;
// the window can grow no larger. Needs the view's context current.
void LimitSurface() {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
  if (largest > 0) loop->maxSurfaceSide = std::min(loop->maxSurfaceSide, static_cast<int>(largest));
  SDL_SetWindowMaximumSize(loop->window, loop->maxSurfaceSide, loop->maxSurfaceSide);
}

// Says once a run that a window or surface of width x height is capped.
void NoteSurfaceCap(int width, int height) {
  const int side = loop->maxSurfaceSide;
  if ((width > side || height > side) && !loop->surfaceCapNoticed) {
    std::fprintf(stderr, "vespera: a window of %d x %d pixels is larger than the surface can be; capped at %d a side\n",
                 width, height, side);
    loop->surfaceCapNoticed = true;
  }
}

// A requested window size, each side capped at the largest surface (said once a run).
void ResizeWindow(int width, int height) {
  const int side = loop->maxSurfaceSide;
  NoteSurfaceCap(width, height);
  SDL_SetWindowSize(loop->window, std::min(width, side), std::min(height, side));
  LayOut();
}

// What frame hooks may do to the show.
class RunLoopShell : public Shell {
 public:
  View* view() override { return loop->view; }
  Input* input() override { return loop->input.get(); }
  void resignActive() override {
    loop->active = false;
    loop->delegate->applicationWillResignActive();
  }
  void becomeActive() override {
    loop->active = true;
    loop->delegate->applicationDidBecomeActive();
  }
  void resizeWindow(int width, int height) override { ResizeWindow(width, height); }
};

// Waits, still answering events, until the earliest timer is due. Returns that timer,
// or null when quitting (or, headless, when no timer runs).
Timer* WaitForTimer() {
  if (loop->headless) {
    PumpEvents(0);
    return Ending() ? nullptr : loop->timers.Earliest();
  }
  for (;;) {
    PumpEvents(0);
    if (Ending()) return nullptr;
    Timer* timer = loop->timers.Earliest();
    if (timer == nullptr) {
      PumpEvents(0.1);
      continue;
    }
    const double left = timer->nextFire - MonotonicSeconds();
    if (left <= 0) return timer;
    // Wait for events in whole milliseconds, then sleep the rest: never spin.
    if (left >= 0.001)
      PumpEvents(std::min(left, 0.1));  // waits whole milliseconds, rounded down
    else
      std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
}

// The observer's view goes in front of the view, so that it notes what the input
// delivers; frame hooks deliver to the view directly.
View* StartObserving(InputObserver* observer) {
  if (observer == nullptr) return loop->view;
  loop->observer = observer;
  int w = 0, h = 0;
  SDL_GetWindowSize(loop->window, &w, &h);
  return observer->observe(loop->view, w, h);
}

void ObserveTilt() {
  double x = 0, y = 0, z = 0;
  if (loop->observer && loop->input->tiltSample(&x, &y, &z)) loop->observer->tilt(x, y, z);
}

// Where the scene's scale follows the frame times: a screensaver's foreign window,
// whose present reads the picture back and scales the scene up on the way (outside
// GL, which on a software renderer costs less than the pixels it saves), unless
// --quality pins the scale. Our own window draws straight into GL's window buffer,
// where the scale-up would be one more full-screen draw: it keeps the full scene. A
// run whose frames are read back (a screenshot, a record) keeps every pixel too.
void StartSceneScale(const ShellOptions& options) {
  if (options.quality > 0 || !HasForeignWindow() || loop->layer.keepsPresentedFrames) return;
  ScaleController::Settings settings;
  settings.lateFactor = 1;  // a work time misses as soon as it is over the interval
  settings.leastGain = 0.05;  // the scale-up is work of its own, which a huge window may not win back
  loop->sceneScale = std::make_unique<ScaleController>(settings);
}

// One timer frame took `seconds` of work where the timer fires every `interval`.
void FollowFrameTime(double seconds, double interval) {
  if (loop->sceneScale && loop->sceneScale->AddFrame(seconds, interval) && loop->view)
    loop->view->setSceneScale(loop->sceneScale->scale());
}

// Opens the display, makes the view and its delegate (the view draws frame 0) and
// tells the delegate it has finished launching; false when the show cannot start.
bool Start(const MainInterfaceLoader& loadMainInterface) {
  const ShellOptions& options = *loop->options;
  loop->headless = options.headless;
  loop->screensaver = options.screensaver;
  if (options.fixedStep || options.headless) UseVirtualClock();
  // The kernel may let a sleeping thread wake up to 50 us late to batch wake-ups;
  // the frame loop wakes twice a frame and wants its deadline, not a batch.
  if (!options.headless) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // A window's frame at 60 a second is too small a job for many of the software
  // renderer's rasterizer threads (one a core): past four, waking and waiting for them
  // costs more than they save (640 x 960 busy on 15 cores: 4.6 ms of CPU a frame
  // against 5.5-6.3). Unless the user says otherwise; only while the context is made.
  const bool capsRasterizers =
      !options.headless && std::getenv("LP_NUM_THREADS") == nullptr && setenv("LP_NUM_THREADS", "4", 1) == 0;
  // Nothing started from the show inherits it.
  const auto uncap = [capsRasterizers] {
    if (capsRasterizers) unsetenv("LP_NUM_THREADS");
  };
  if (!OpenDisplay(options)) {
    uncap();
    return false;
  }
  loop->displayOpen = true;
  loop->layer.backend()->glWindow = loop->glWindow;
  loop->layer.backend()->displayWindow = loop->headless ? nullptr : loop->window;

  SetCurrentFrameTimers(&loop->timers);
  loop->view = MakeInterface(loadMainInterface, &loop->layer, &loop->delegate);
  uncap();
  if (loop->view == nullptr) return false;
  LimitSurface();
  NoteSurfaceCap(options.width, options.height);  // a --size past it
  View* inputView = StartObserving(loop->hooks->observer);
  loop->input = std::make_unique<Input>(inputView, &loop->layer, loop->headless);
  if (loop->hooks->afterFrame) loop->hooks->afterFrame(0);
  loop->delegate->applicationDidFinishLaunching();
  StartSceneScale(options);
  return true;
}

// Waits for the next timer frame, delivers its events and runs it; false once the
// run is over (quit, a signal, --frames reached, or headless with no timer left).
bool OneFrame() {
  const long frames = loop->options->frames;
  if (HasForeignWindow() && ForeignWindowGone()) loop->quit = true;
  if (Ending() || (frames >= 0 && loop->frame >= frames)) return false;
  if (loop->observer) loop->observer->nextFrame(loop->frame + 1);
  if (WaitForTimer() == nullptr) return !Ending() && !loop->headless;
  const long frame = ++loop->frame;
  if (loop->hooks->beforeFrame) {
    RunLoopShell shell;
    loop->hooks->beforeFrame(frame, shell);
  }
  loop->input->BeforeFrame();
  ObserveTilt();
  // The events may have stopped the timer: then nothing fires and nothing is timed.
  const Timer* next = loop->timers.Earliest();
  const double interval = next != nullptr ? next->interval : 0, began = MonotonicSeconds();
  loop->timers.FireEarliest([frame] {
    if (loop->hooks->afterFrame) loop->hooks->afterFrame(frame);
  });
  if (next != nullptr) FollowFrameTime(MonotonicSeconds() - began, interval);
  return true;
}

// Completes the outputs, tears the show down and closes the display; returns the
// run's exit status.
int Finish(bool started) {
  if (started && loop->hooks->finished) loop->hooks->finished();
  loop->input.reset();
  loop->delegate.reset();
  loop->timers.Clear();
  SetCurrentFrameTimers(nullptr);
  if (loop->displayOpen) CloseDisplay();
  const int signo = endSignal;
  ReleaseEndSignals();
  if (!started) return 1;
  if (signo == 0) return 0;
  return loop->hooks->statusAfterSignal ? loop->hooks->statusAfterSignal(signo) : 128 + signo;
}

}  // namespace

void SetStatusBarHidden(bool) {}

void Quit() {
  if (loop) loop->quit = true;
}

int ApplicationMain(const ShellOptions& options, const MainInterfaceLoader& loadMainInterface, const FrameHooks& hooks) {
  RunLoop runLoop;
  runLoop.options = &options;
  runLoop.hooks = &hooks;
  loop = &runLoop;
  CatchEndSignals();
  const bool started = Start(loadMainInterface);
  if (started)
    while (OneFrame()) {
    }
  const int status = Finish(started);
  loop = nullptr;
  return status;
}

}  // namespace Platform
