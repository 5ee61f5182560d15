// The browser's side of input: the page's mouse, touch, wheel, key and device-motion
// events turned into the calls of the backend-neutral input. Escape and F11 stay
// the browser's own (a page cannot quit; the browser has its fullscreen key).
#include "Platform/Input.h"

#include "Platform/web/Canvas.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>

namespace Platform {
namespace {

const char* const kWindow = EMSCRIPTEN_EVENT_TARGET_WINDOW;

enum Arrow { kLeft = 1, kRight = 2, kUp = 4, kDown = 8 };
unsigned heldArrows = 0;

unsigned ArrowOf(const char* key) {
  if (std::strcmp(key, "ArrowLeft") == 0) return kLeft;
  if (std::strcmp(key, "ArrowRight") == 0) return kRight;
  if (std::strcmp(key, "ArrowUp") == 0) return kUp;
  if (std::strcmp(key, "ArrowDown") == 0) return kDown;
  return 0;
}

// The script format's name of a shortcut key, or null.
const char* ShortcutOf(const char* key) {
  static const struct {
    const char* key;
    const char* name;
  } kKeys[] = {{" ", "space"}, {"s", "s"}, {"S", "s"}, {"l", "l"}, {"L", "l"}, {"t", "t"},     {"T", "t"},
               {"p", "p"},     {"P", "p"}, {"i", "i"}, {"I", "i"}, {"+", "plus"}, {"=", "plus"}, {"-", "minus"},
               {"c", "c"},     {"C", "c"}};
  for (const auto& k : kKeys)
    if (std::strcmp(key, k.key) == 0) return k.name;
  return nullptr;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void* input) {
  if (event->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
  int x = 0, y = 0;
  CanvasPixelFromPage(event->clientX, event->clientY, &x, &y);
  auto* in = static_cast<Input*>(input);
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) in->MouseDown(x, y);
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) in->MouseMove(x, y);
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) in->MouseUp(x, y);
  return type == EMSCRIPTEN_EVENT_MOUSEDOWN;
}

// Each changed finger on its own, as the desktop's touch screen reports them.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void* input) {
  auto* in = static_cast<Input*>(input);
  if (type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
    in->CancelTouches();
    return EM_FALSE;  // a cancel cannot be cancelled: the browser would say so on the console
  }
  const Input::FingerPhase phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? Input::FingerPhase::Down
                                   : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Input::FingerPhase::Move
                                                                        : Input::FingerPhase::Up;
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& touch = event->touches[i];
    if (!touch.isChanged) continue;
    int x = 0, y = 0;
    CanvasPixelFromPage(touch.clientX, touch.clientY, &x, &y);
    in->Finger(phase, touch.identifier, x, y);
  }
  return EM_TRUE;  // no page scrolling or zooming, and no mouse events made up after it
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* event, void* input) {
  if (event->deltaY == 0) return EM_FALSE;
  static_cast<Input*>(input)->Pinch(event->deltaY < 0);
  return EM_TRUE;
}

// Held zoom keys keep zooming; every other shortcut acts once a press.
EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void* input) {
  if (event->ctrlKey || event->altKey || event->metaKey) return EM_FALSE;
  if (const unsigned arrow = ArrowOf(event->key)) {
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
      heldArrows |= arrow;
      static_cast<Input*>(input)->ArrowPressed();
    } else {
      heldArrows &= ~arrow;
    }
    return EM_TRUE;
  }
  const char* name = ShortcutOf(event->key);
  if (name == nullptr || type != EMSCRIPTEN_EVENT_KEYDOWN) return name != nullptr;
  const bool zoom = std::strcmp(name, "plus") == 0 || std::strcmp(name, "minus") == 0;
  if (!event->repeat || zoom) static_cast<Input*>(input)->PressKey(name);
  return EM_TRUE;
}

// Readings longer than this are no device held in a hand (a broken sensor, a forged
// event): gravity is 1 g, a shaken phone a few.
constexpr double kLongestReading = 4 * Input::kStandardGravity;

// How far the page is turned from the device's own upright, counter-clockwise in
// degrees (0, 90, 180 or 270).
int ScreenAngle() {
  return EM_ASM_INT({
    const angle = screen.orientation ? screen.orientation.angle : (window.orientation || 0);
    return ((Math.round(angle / 90) % 4) + 4) % 4 * 90;
  });
}

// The browser reports the reaction to gravity in m/s^2 in the device's own axes
// (upright: about +9.81 on y); the show wants it in the page's axes as the screen is
// turned, pointing the other way, in g.
EM_BOOL OnMotion(int, const EmscriptenDeviceMotionEvent* event, void* input) {
  const double x = event->accelerationIncludingGravityX, y = event->accelerationIncludingGravityY,
               z = event->accelerationIncludingGravityZ;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || (x == 0 && y == 0 && z == 0)) return EM_FALSE;
  if (std::hypot(x, y, z) > kLongestReading) return EM_FALSE;
  // The device turned counter-clockwise by the angle: the page's right is the
  // device's axes turned the same way.
  double across = x, up = y;
  switch (ScreenAngle()) {
    case 90: across = -y, up = x; break;
    case 180: across = -x, up = -y; break;
    case 270: across = y, up = -x; break;
    default: break;
  }
  static_cast<Input*>(input)->SetTilt(-across / Input::kStandardGravity, -up / Input::kStandardGravity,
                                      -z / Input::kStandardGravity);
  return EM_FALSE;
}

void Listen(void* input) {
  emscripten_set_mousedown_callback(kCanvasSelector, input, EM_TRUE, input ? OnMouse : nullptr);
  emscripten_set_mousemove_callback(kWindow, input, EM_TRUE, input ? OnMouse : nullptr);
  emscripten_set_mouseup_callback(kWindow, input, EM_TRUE, input ? OnMouse : nullptr);
  emscripten_set_touchstart_callback(kCanvasSelector, input, EM_TRUE, input ? OnTouch : nullptr);
  emscripten_set_touchmove_callback(kCanvasSelector, input, EM_TRUE, input ? OnTouch : nullptr);
  emscripten_set_touchend_callback(kCanvasSelector, input, EM_TRUE, input ? OnTouch : nullptr);
  emscripten_set_touchcancel_callback(kCanvasSelector, input, EM_TRUE, input ? OnTouch : nullptr);
  emscripten_set_wheel_callback(kCanvasSelector, input, EM_TRUE, input ? OnWheel : nullptr);
  emscripten_set_keydown_callback(kWindow, input, EM_TRUE, input ? OnKey : nullptr);
  emscripten_set_keyup_callback(kWindow, input, EM_TRUE, input ? OnKey : nullptr);
  emscripten_set_devicemotion_callback(input, EM_TRUE, input ? OnMotion : nullptr);
}

}  // namespace

// The page's listeners are the whole of it.
struct Input::Backend {};

Input::Input(View* view, Layer* layer, bool headless) : view_(view), layer_(layer), headless_(headless) {
  if (!headless_) Listen(this);
}

Input::~Input() {
  if (!headless_) Listen(nullptr);
}

bool Input::KeyboardPresent() {
  return EM_ASM_INT({ return !matchMedia('(pointer: coarse)').matches || matchMedia('(any-pointer: fine)').matches; }) != 0;
}

void Input::ToggleFullscreen() {}

void Input::ArrowKeyTargets(float* roll, float* pitch) const {
  *roll = (heldArrows & kLeft) ? -kTiltLimit : (heldArrows & kRight) ? kTiltLimit : 0;
  *pitch = (heldArrows & kUp) ? kTiltLimit : (heldArrows & kDown) ? -kTiltLimit : 0;
}

}  // namespace Platform
