// Input: the desktop's mouse, touch screen, wheel, keys and game controllers turned
// into the touches and accelerometer samples the view expects, and the keyboard
// shortcuts, each through the same path as the touch it stands for.
//
// - Left mouse button: one finger. Touch screens: SDL's finger events, multi-touch;
//   the fingers' motions between two frames reach the view as one set.
// - Wheel, + and -: a two-finger vertical pinch (wheel up and + spread the fingers),
//   each notch or press one step that zooms its way whatever two-finger gesture
//   came before.
// - Space: a tap at the pointer (the centre when the pointer is off the window or
//   on the view's controls). S, L, T, P, I: a tap where the view says the key's
//   button is (sound, camera, time of day, play/pause, info). F11: fullscreen. Escape, Q: quit. G (lit sky),
//   Shift+F (a finale now) and K (classic or grand shells) stand for no touch: they
//   reach the view as key commands.
// - Arrows: tilt (left/right roll, up/down pitch) while held, easing back when
//   released, the first sample being the device at rest; a game controller's
//   accelerometer where it has one. Once any tilt source exists, the
//   accelerometer's delegate gets one sample per frame.
// - Window pixels become points through the phone box, at its scale, also beside it.
// In a browser (Platform/web) the page's mouse, touch, wheel and key events and
// its device motion arrive through the same backend-neutral calls; Escape and F11
// stay the browser's.
#pragma once

#include "Platform/Application.h"

#include <memory>
#include <string>

namespace Platform {

class Input {
 public:
  Input(View* view, Layer* layer, bool headless);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The events every backend turns its own into; positions in window pixels. A press
  // outside the show is not on the screen; a wheel step up is a spreading pinch.
  enum class FingerPhase { Down, Move, Up };
  void MouseDown(int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(int x, int y);
  void Finger(FingerPhase phase, long id, int x, int y);
  void Pinch(bool spread);
  void ArrowPressed();  // from now on the held arrows tilt

  static constexpr float kTiltLimit = 60;  // degrees the arrows tilt the device at most
  static constexpr double kStandardGravity = 9.80665;  // m/s^2 of sensors that report in SI units

  // Whether the user has keys to press, so that the help may name them: the desktop
  // always; a page unless its pointer is a touch screen alone (coarse, and no fine
  // one beside it), which has no keyboard but the one it shows for text.
  static bool KeyboardPresent();

  // The key names of the script format: space s l t p i plus minus f11 escape g F k.
  static bool IsKeyName(const std::string& name);
  void PressKey(const std::string& name);

  // The simulated gravity vector from now on.
  void SetTilt(double x, double y, double z);

  // Before each timer frame: delivers the fingers' moves since the last frame as one
  // set, eases the arrow-key tilt and delivers a sample.
  void BeforeFrame();
  void FlushFingerMoves();

  // The gravity vector the last BeforeFrame delivered; false while no tilt source exists.
  bool tiltSample(double* x, double* y, double* z) const;

  // The window lost focus: every finger down is lifted (cancelled).
  void CancelTouches();

 private:
  void Tap(float x, float y);
  void EaseArrowTilt();
  bool ToPoints(int windowX, int windowY, float* x, float* y) const;
  // Backend hooks: the window's fullscreen switch, and where held arrow keys steer
  // the roll and pitch (degrees).
  void ToggleFullscreen();
  void ArrowKeyTargets(float* roll, float* pitch) const;

  View* view_;
  Layer* layer_;
  bool headless_;
  bool mouseDown_ = false;
  TouchSet fingers_;  // touch-screen fingers down, where they are now
  bool fingersMoved_ = false;
  float pointerX_ = 160, pointerY_ = 240;
  bool pointerInside_ = false;
  bool tiltSource_ = false;
  bool sampleDelivered_ = false;
  double gravity_[3] = {0, -1, 0};
  bool fixedGravity_ = false;  // a controller or a script sets the vector, not the arrows
  float roll_ = 0, pitch_ = 0;  // arrow-key tilt, degrees
  // What the backend keeps of its own (on the desktop: the game controllers open).
  struct Backend;
  std::unique_ptr<Backend> backend_;
};

}  // namespace Platform
