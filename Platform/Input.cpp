#include "Platform/Input.h"

#include "Platform/Accelerometer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace Platform {
namespace {

// Button centres in points: the bar's five buttons sit at y = 460.8.
constexpr float kButtonY = 460.8f;
constexpr float kSoundX = 16, kCameraX = 86.4f, kTimeX = 160, kPlayX = 233.6f, kInfoX = 304;
constexpr float kButtonBarTop = 448;

constexpr long kMouseFinger = -1;
constexpr long kKeyFinger = -2;
constexpr long kPinchFingers = -10;

constexpr float kPinchStart = 100;  // the synthetic fingers' vertical distance before a step
constexpr float kPinchStep = 10;
constexpr float kTiltLimit = 60;       // degrees the arrows tilt the device at most
constexpr float kTiltRate = 1.5f;      // degrees a frame while a key is held
constexpr double kStandardGravity = 9.80665;

double Radians(double degrees) { return degrees * M_PI / 180.0; }

float EaseTowards(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

}  // namespace

Input::Input(View* view, Layer* layer, bool headless) : view_(view), layer_(layer), headless_(headless) {
  if (!headless_) OpenControllers();
}

Input::~Input() {
  for (void* controller : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
}

void Input::OpenControllers() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(i);
    if (controller == nullptr) continue;
    controllers_.push_back(controller);
    if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) &&
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE) == 0)
      fixedGravity_ = tiltSource_ = true;
  }
}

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

void Input::HandleEvent(const SDL_Event& event) {
  float x = 0, y = 0;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      // Beside the phone box too: a tap there launches, a drag spins.
      if (!ToPoints(event.button.x, event.button.y, &x, &y) || mouseDown_) break;
      mouseDown_ = true;
      view_->touchesBegan({{x, y, kMouseFinger}});
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      pointerInside_ = ToPoints(event.motion.x, event.motion.y, &x, &y);
      pointerX_ = x;
      pointerY_ = y;
      if (mouseDown_) view_->touchesMoved({{x, y, kMouseFinger}});
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      ToPoints(event.button.x, event.button.y, &x, &y);
      mouseDown_ = false;
      view_->touchesEnded({{x, y, kMouseFinger}});
      break;
    case SDL_MOUSEWHEEL:
      if (event.wheel.y != 0) Pinch(event.wheel.y > 0);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window.
      int w = 0, h = 0;
      SDL_GetWindowSize(SDL_GetWindowFromID(event.tfinger.windowID), &w, &h);
      const bool on = ToPoints(static_cast<int>(event.tfinger.x * w), static_cast<int>(event.tfinger.y * h), &x, &y);
      const long id = static_cast<long>(event.tfinger.fingerId);
      auto known = std::find_if(fingers_.begin(), fingers_.end(), [id](const Touch& t) { return t.id == id; });
      if (event.type == SDL_FINGERMOTION) {
        if (known == fingers_.end()) break;
        known->x = x;
        known->y = y;
        fingersMoved_ = true;
        break;
      }
      FlushFingerMoves();  // moves before a finger comes or goes arrive first
      if (event.type == SDL_FINGERDOWN) {
        if (!on || known != fingers_.end()) break;
        fingers_.push_back({x, y, id});
        view_->touchesBegan({{x, y, id}});
      } else if (known != fingers_.end()) {
        fingers_.erase(known);
        view_->touchesEnded({{x, y, id}});
      }
      break;
    }
    case SDL_KEYDOWN: {
      // Held zoom keys keep zooming; every other shortcut acts once a press.
      const SDL_Keycode key = event.key.keysym.sym;
      const bool zoomKey = key == SDLK_PLUS || key == SDLK_EQUALS || key == SDLK_KP_PLUS || key == SDLK_MINUS ||
                           key == SDLK_KP_MINUS;
      if (event.key.repeat && !zoomKey) break;
      switch (key) {
        case SDLK_SPACE: PressKey("space"); break;
        case SDLK_s: PressKey("s"); break;
        case SDLK_l: PressKey("l"); break;
        case SDLK_t: PressKey("t"); break;
        case SDLK_p: PressKey("p"); break;
        case SDLK_i: PressKey("i"); break;
        case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: PressKey("plus"); break;
        case SDLK_MINUS: case SDLK_KP_MINUS: PressKey("minus"); break;
        case SDLK_F11: PressKey("f11"); break;
        case SDLK_ESCAPE: case SDLK_q: PressKey("escape"); break;
        case SDLK_LEFT: case SDLK_RIGHT: case SDLK_UP: case SDLK_DOWN: tiltSource_ = true; break;
        default: break;
      }
      break;
    }
    case SDL_CONTROLLERSENSORUPDATE:
      if (event.csensor.sensor == SDL_SENSOR_ACCEL) {
        // m/s^2 in the controller's frame (x right, y up, z towards the player) to
        // g in the device's frame held upright (y down the screen when upright).
        gravity_[0] = -event.csensor.data[0] / kStandardGravity;
        gravity_[1] = -event.csensor.data[1] / kStandardGravity;
        gravity_[2] = -event.csensor.data[2] / kStandardGravity;
      }
      break;
    default:
      break;
  }
}

bool Input::IsKeyName(const std::string& name) {
  static const char* const kNames[] = {"space", "s", "l", "t", "p", "i", "plus", "minus", "f11", "escape"};
  return std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; }) !=
         std::end(kNames);
}

void Input::PressKey(const std::string& name) {
  if (name == "space") {
    const bool overBar = pointerY_ > kButtonBarTop && pointerY_ <= 480 && pointerX_ >= 0 && pointerX_ <= 320;
    const bool usable = pointerInside_ && !overBar;
    Tap(usable ? pointerX_ : 160, usable ? pointerY_ : 240);
  } else if (name == "s") {
    Tap(kSoundX, kButtonY);
  } else if (name == "l") {
    Tap(kCameraX, kButtonY);
  } else if (name == "t") {
    Tap(kTimeX, kButtonY);
  } else if (name == "p") {
    Tap(kPlayX, kButtonY);
  } else if (name == "i") {
    Tap(kInfoX, kButtonY);
  } else if (name == "plus" || name == "minus") {
    Pinch(name == "plus");
  } else if (name == "f11") {
    if (headless_) return;
    SDL_Window* window = layer_->displayWindow;
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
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
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  const float rollTarget = keys[SDL_SCANCODE_LEFT] ? -kTiltLimit : keys[SDL_SCANCODE_RIGHT] ? kTiltLimit : 0;
  const float pitchTarget = keys[SDL_SCANCODE_UP] ? kTiltLimit : keys[SDL_SCANCODE_DOWN] ? -kTiltLimit : 0;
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
