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
// In screensaver mode the user's input is ignored and SIGTERM, SIGINT and SIGHUP end
// the run after the frame in hand, with status 0. With `root` or `windowId` the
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

struct Options {
  bool headless = false;
  long frames = -1;  // stop after this many timer frames; -1 runs until quit
  bool fixedStep = false;
  std::optional<unsigned> seed;
  int scale = 0;  // surface pixels per point; 0 chooses
  int width = 0, height = 0;  // --size: the surface in pixels, overriding the scale
  bool fullscreen = false;
  std::string resources;
  std::string script;
  std::string trace;
  std::string screenshot;
  std::string record;
  std::string video;       // headless: the show as a video file
  std::string saveScript;  // window runs: the user's input as a script, written on exit
  bool litSky = false;      // bursts light the backdrop
  bool soundDelay = false;  // a burst is heard after its light has travelled
  std::optional<double> finaleAt;  // show seconds of the finale; none: the show never ends by itself
  bool screensaver = false;
  bool root = false;             // draw into the X root window (screensaver mode)
  unsigned long windowId = 0;    // draw into this existing X window (screensaver mode)
  bool sound = false;     // screensaver mode: sound on
  double launchRate = 0;  // automatic launches a minute on average; 0: the show's own pace
  float volume = 1;       // master volume, 0..1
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
  virtual void touchesBegan(const TouchSet&) {}
  virtual void touchesMoved(const TouchSet&) {}
  virtual void touchesEnded(const TouchSet&) {}
  virtual void touchesCancelled(const TouchSet&) {}
  // A keyboard shortcut that stands for no touch (the script key name: g, F).
  virtual void keyCommand(const std::string&) {}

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

struct ScriptEvent;
class ScriptRecorder;

// Hooks of the harness around timer frames (scripts, traces, recording).
struct FrameHooks {
  const std::vector<ScriptEvent>* script = nullptr;  // delivered before their frames
  std::function<void(long frame)> afterFrame;   // frame 0 included
  std::function<void()> finished;               // after the last frame, before teardown
  // The exit status of a run that SIGHUP, SIGINT or SIGTERM ended (after the frame in
  // progress and `finished`); unset: 128 + the signal's number.
  std::function<int(int signal)> statusAfterSignal;
  ScriptRecorder* recorder = nullptr;           // notes the user's input (window runs)
};

// The largest side of the drawing surface, in pixels, whatever GL allows beyond it.
constexpr int kMaxSurfaceSide = 8192;

// Creates the view on the layer, its window and the delegate; a null delegate means
// the interface could not be loaded (no GL ES 1.1, no framebuffer).
using MainInterfaceLoader = std::function<ApplicationDelegate*(Layer* layer)>;

// Runs the application; returns the process's exit status. The delegate is deleted
// at the end (it releases the window, which releases the view). SIGHUP, SIGINT and
// SIGTERM end the run after the frame in progress, as quitting does (a second one
// ends the process at once). The window never grows past kMaxSurfaceSide nor GL's
// largest renderbuffer a side; a script's larger `resize` is capped with a notice.
int ApplicationMain(const Options& options, const MainInterfaceLoader& loadMainInterface, const FrameHooks& hooks);

// Why the view could not be made (what is missing), for the shell's one-line report.
void SetLastGraphicsError(const std::string& error);

// Asks the run loop to end after the current frame.
void Quit();

}  // namespace Platform
