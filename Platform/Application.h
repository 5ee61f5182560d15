// Application shell over SDL2: the window (or the offscreen surface), the run loop,
// the repeating frame timer and the application's events.
//
// ApplicationMain opens the display, builds the layer, lets the caller's
// `loadMainInterface` create the view and the delegate (the view draws frame 0 while
// it is created), sends finished-launching, then runs: the window minimised or
// hidden resigns active, shown again becomes active (keyboard focus changes
// neither), a resize becomes a layout change, closing the window quits.
// The window's size: --size, else the phone's 320 x 480 points at --scale, else at
// the largest whole or half scale that fits the usable desktop area with the window's
// frame; a --scale that does not fit is reduced with a notice.
// In screensaver mode the user's input is ignored and SIGTERM, SIGINT and SIGHUP (and
// the other signals that end a run) end it after the frame in hand, with status 0. With `root` or `windowId` the
// picture goes to that X window, whose size the layer follows; a window that does not
// exist is a one-line error and status 1.
// Each firing of the timer is one timer frame (1, 2, ...). With a fixed step the
// virtual clock advances by the timer's interval at the start of each timer frame,
// after the events delivered before it; headless, frames follow each other at once.
#pragma once

#include "Platform/GLSurface.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// What the shell itself needs to know of a run: its surface, its clock and its length.
// The harness's own options extend it.
struct ShellOptions {
  bool headless = false;
  long frames = -1;  // stop after this many timer frames; -1 runs until quit
  bool fixedStep = false;
  int scale = 0;  // surface pixels per point; 0 chooses
  int width = 0, height = 0;  // --size: the surface in pixels, overriding the scale
  bool fullscreen = false;
  bool screensaver = false;
  bool root = false;             // draw into the X root window (screensaver mode)
  unsigned long windowId = 0;    // draw into this existing X window (screensaver mode)
  // --quality: the 3D scene's share of the surface's pixels a side, pinned; 0: the
  // shell chooses (the whole surface, unless a controller lowers it).
  double quality = 0;
};

// One finger: its location in points (origin top left, y down) and its identity.
struct Touch {
  float x = 0, y = 0;
  long id = 0;
};
using TouchSet = std::vector<Touch>;

// The view side of the shell: what a window's content view is told.
class View {
 public:
  virtual ~View() = default;
  virtual void layoutSubviews() {}
  // The surface has more or fewer pixels for the same picture (a frame-rate
  // controller's choice): the view follows without drawing a frame of its own, so the
  // show goes on exactly as it would have; the next frame draws at the new size.
  virtual void surfaceResized() { layoutSubviews(); }
  // The 3D scene draws in this share of the surface's pixels a side, in (0, 1], and is
  // scaled up under the overlay; from the next frame on, the show going on unchanged.
  virtual void setSceneScale(double) {}
  virtual void touchesBegan(const TouchSet&) {}
  virtual void touchesMoved(const TouchSet&) {}
  virtual void touchesEnded(const TouchSet&) {}
  virtual void touchesCancelled(const TouchSet&) {}
  // A keyboard shortcut that stands for no touch (the script key name: g, F, k).
  virtual void keyCommand(const std::string&) {}
  // The point, in points, that a key's tap stands for (a button's centre); false when
  // the key names none of the view's buttons.
  virtual bool keyTapPoint(const std::string&, float*, float*) const { return false; }
  // The point lies on the view's own controls, where a tap at the pointer must not land.
  virtual bool onControls(float, float) const { return false; }

  // The vertical distance of the last two-finger move, against which the view reads
  // the next one (farther apart: a spread). The wheel's and keys' synthetic pinch
  // sets it around each of its steps; views without a pinch ignore it.
  virtual float pinchReference() const { return 0; }
  virtual void setPinchReference(float) {}

  Layer* layer = nullptr;
  bool multipleTouchEnabled = false;
};

// The application's window: it owns its content view.
class Window {
 public:
  explicit Window(View* view) : contentView(view) {}
  ~Window() { delete contentView; }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  View* contentView;
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() {}
  virtual void applicationWillResignActive() {}
  virtual void applicationDidBecomeActive() {}

  Window* window = nullptr;  // the delegate releases it in its teardown
};

// The repeating timer: calls `action` every `interval` seconds on the main thread
// until invalidated. Scheduling returns a handle owned by the run loop.
class Timer;
Timer* ScheduledTimer(double interval, std::function<void()> action);
void InvalidateTimer(Timer* timer);

// The status bar is the window's title bar here: nothing to hide.
void SetStatusBarHidden(bool hidden);

class Input;

// What a frame hook may do to the running show: what the user's own input does.
// Valid from frame 0 until the run finishes.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual View* view() = 0;    // touches go straight to it
  virtual Input* input() = 0;  // tilt and keys
  // Tells the delegate, whatever it was last told.
  virtual void resignActive() = 0;
  virtual void becomeActive() = 0;
  // The window becomes width x height pixels (each side capped at the largest surface).
  virtual void resizeWindow(int width, int height) = 0;
};

// Notes the user's own input as the shell delivers it (a window run that keeps its
// input); what frame hooks deliver is not noted.
class InputObserver {
 public:
  virtual ~InputObserver() = default;
  // The view the user's touches go to, in front of `view`; the window's size at start.
  virtual View* observe(View* view, int windowWidth, int windowHeight) = 0;
  // What is noted from now on is delivered before timer frame `frame`.
  virtual void nextFrame(long frame) = 0;
  virtual void activeChanged(bool active) = 0;
  virtual void resized(int width, int height) = 0;
  // The tilt sample the frame's input delivered.
  virtual void tilt(double x, double y, double z) = 0;
};

// The harness's hooks around timer frames; every shell calls them.
struct FrameHooks {
  // Before timer frame `frame` (1, 2, ...), after the events that came before it and
  // before its input is delivered.
  std::function<void(long frame, Shell& shell)> beforeFrame;
  std::function<void(long frame)> afterFrame;   // frame 0 included
  std::function<void()> finished;               // after the last frame, before teardown
  // The exit status of a run that SIGHUP, SIGINT or SIGTERM ended (after the frame in
  // progress and `finished`); unset: 128 + the signal's number.
  std::function<int(int signal)> statusAfterSignal;
  InputObserver* observer = nullptr;
};

// The largest side of the drawing surface, in pixels, whatever GL allows beyond it.
constexpr int kMaxSurfaceSide = 8192;

// Creates the view on the layer, its window and the delegate; a null delegate means
// the interface could not be loaded (no GL ES 1.1, no framebuffer).
using MainInterfaceLoader = std::function<ApplicationDelegate*(Layer* layer)>;

// Runs the application; returns the process's exit status. The delegate is deleted
// at the end (it releases the window, which releases the view). SIGHUP, SIGINT,
// SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM end the run after the frame in
// progress, as quitting does (a second one
// ends the process at once). The window never grows past kMaxSurfaceSide nor GL's
// largest renderbuffer a side; a script's larger `resize` is capped with a notice.
int ApplicationMain(const ShellOptions& options, const MainInterfaceLoader& loadMainInterface, const FrameHooks& hooks);

// Why the view could not be made (what is missing), for the shell's one-line report.
void SetLastGraphicsError(const std::string& error);

// Asks the run loop to end after the current frame.
void Quit();

}  // namespace Platform
