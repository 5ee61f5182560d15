#include "Platform/Input.h"

#include "Platform/Accelerometer.h"

#include <algorithm>
#include <cmath>

namespace Platform {
namespace {

constexpr long kMouseFinger = -1;
constexpr long kKeyFinger = -2;
constexpr long kPinchFingers = -10;

constexpr float kPinchStart = 100;  // the synthetic fingers' vertical distance before a step
constexpr float kPinchStep = 10;
constexpr float kTiltRate = 1.5f;      // degrees a frame while a key is held

double Radians(double degrees) { return degrees * M_PI / 180.0; }

float EaseTowards(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

}  // namespace

// Points of the phone box, carried on past its edges at the same scale. True when
// the pixel lies in the window.
bool Input::ToPoints(int windowX, int windowY, float* x, float* y) const {
  const PixelRect& box = layer_->phoneBox();
  if (box.width <= 0) return false;
  const float scale = box.width / 320.0f;
  *x = (windowX - box.x) / scale;
  *y = (windowY - box.y) / scale;
  return windowX >= 0 && windowX < layer_->pixelWidth() && windowY >= 0 && windowY < layer_->pixelHeight();
}

void Input::MouseDown(int windowX, int windowY) {
  float x = 0, y = 0;
  // Beside the phone box too: a tap there launches, a drag spins.
  if (!ToPoints(windowX, windowY, &x, &y) || mouseDown_) return;
  mouseDown_ = true;
  view_->touchesBegan({{x, y, kMouseFinger}});
}

void Input::MouseMove(int windowX, int windowY) {
  float x = 0, y = 0;
  pointerInside_ = ToPoints(windowX, windowY, &x, &y);
  pointerX_ = x;
  pointerY_ = y;
  if (mouseDown_) view_->touchesMoved({{x, y, kMouseFinger}});
}

void Input::MouseUp(int windowX, int windowY) {
  if (!mouseDown_) return;
  float x = 0, y = 0;
  ToPoints(windowX, windowY, &x, &y);
  mouseDown_ = false;
  view_->touchesEnded({{x, y, kMouseFinger}});
}

void Input::Finger(FingerPhase phase, long id, int windowX, int windowY) {
  float x = 0, y = 0;
  const bool on = ToPoints(windowX, windowY, &x, &y);
  auto known = std::find_if(fingers_.begin(), fingers_.end(), [id](const Touch& t) { return t.id == id; });
  if (phase == FingerPhase::Move) {
    if (known == fingers_.end()) return;
    known->x = x;
    known->y = y;
    fingersMoved_ = true;
    return;
  }
  FlushFingerMoves();  // moves before a finger comes or goes arrive first
  if (phase == FingerPhase::Down) {
    if (!on || known != fingers_.end()) return;
    fingers_.push_back({x, y, id});
    view_->touchesBegan({{x, y, id}});
  } else if (known != fingers_.end()) {
    fingers_.erase(known);
    view_->touchesEnded({{x, y, id}});
  }
}

bool Input::IsKeyName(const std::string& name) {
  static const char* const kNames[] = {"space", "s",   "l",      "t", "p", "i", "plus",
                                       "minus", "f11", "escape", "g", "F", "k", "c"};
  return std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; }) !=
         std::end(kNames);
}

void Input::PressKey(const std::string& name) {
  float x = 0, y = 0;
  if (name == "space") {
    const bool usable = pointerInside_ && !view_->onControls(pointerX_, pointerY_);
    Tap(usable ? pointerX_ : 160, usable ? pointerY_ : 240);
  } else if (view_->keyTapPoint(name, &x, &y)) {
    Tap(x, y);
  } else if (name == "plus" || name == "minus") {
    Pinch(name == "plus");
  } else if (name == "f11") {
    if (!headless_) ToggleFullscreen();
  } else if (name == "g" || name == "F" || name == "k" || name == "c") {
    view_->keyCommand(name);
  } else if (name == "escape") {
    Quit();
  }
}

void Input::Tap(float x, float y) {
  view_->touchesBegan({{x, y, kKeyFinger}});
  view_->touchesEnded({{x, y, kKeyFinger}});
}

// Two synthetic fingers move one step apart or together vertically. The view reads
// a move against the last two-finger distance it saw, which may be anything (0 at
// start, a real gesture's last); so each step starts from the synthetic fingers' own
// distance, and the real one is given back after it, as if no step came between.
void Input::Pinch(bool spread) {
  const float realReference = view_->pinchReference();
  view_->setPinchReference(kPinchStart);
  const float distance = kPinchStart + (spread ? kPinchStep : -kPinchStep);
  view_->touchesMoved({{160, 0, kPinchFingers}, {160, distance, kPinchFingers - 1}});
  view_->setPinchReference(realReference);
}

void Input::ArrowPressed() { tiltSource_ = true; }

void Input::SetTilt(double x, double y, double z) {
  gravity_[0] = x;
  gravity_[1] = y;
  gravity_[2] = z;
  tiltSource_ = true;
  roll_ = pitch_ = 0;
  fixedGravity_ = true;  // an explicit vector holds until the next one
}

// SDL reports each finger's motion on its own; a touch screen's event carries every
// finger that moved, which is what makes two fingers a pinch. The motions since the
// last delivery go to the view as one set with every finger down.
void Input::FlushFingerMoves() {
  if (!fingersMoved_) return;
  fingersMoved_ = false;
  view_->touchesMoved(fingers_);
}

// The device tilted by the arrow keys held now, eased by one step.
void Input::EaseArrowTilt() {
  float rollTarget = 0, pitchTarget = 0;
  ArrowKeyTargets(&rollTarget, &pitchTarget);
  roll_ = EaseTowards(roll_, rollTarget, kTiltRate);
  pitch_ = EaseTowards(pitch_, pitchTarget, kTiltRate);
  // Gravity seen by a device held upright, rolled about its screen normal and
  // pitched about its horizontal axis.
  gravity_[0] = std::sin(Radians(roll_)) * std::cos(Radians(pitch_));
  gravity_[1] = -std::cos(Radians(roll_)) * std::cos(Radians(pitch_));
  gravity_[2] = std::sin(Radians(pitch_));  // up looks up
}

void Input::BeforeFrame() {
  FlushFingerMoves();
  if (!tiltSource_) return;
  // The show takes the first sample's pitch as level: the arrows' first sample is
  // the device at rest, the eased ones follow.
  if (!fixedGravity_ && sampleDelivered_) EaseArrowTilt();
  Accelerometer::Shared().Deliver(gravity_[0], gravity_[1], gravity_[2]);
  sampleDelivered_ = true;
}

bool Input::tiltSample(double* x, double* y, double* z) const {
  if (!tiltSource_) return false;
  *x = gravity_[0];
  *y = gravity_[1];
  *z = gravity_[2];
  return true;
}

void Input::CancelTouches() {
  TouchSet lifted;
  if (mouseDown_) lifted.push_back({pointerX_, pointerY_, kMouseFinger});
  lifted.insert(lifted.end(), fingers_.begin(), fingers_.end());
  mouseDown_ = false;
  fingers_.clear();
  fingersMoved_ = false;
  if (!lifted.empty()) view_->touchesCancelled(lifted);
}

}  // namespace Platform
