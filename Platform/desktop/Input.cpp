// The desktop's side of input: SDL's events, keyboard state, window and game
// controllers turned into the calls of the backend-neutral input.
#include "Platform/Input.h"

#include "Platform/desktop/Fullscreen.h"
#include "Platform/desktop/InputEvents.h"
#include "Platform/desktop/Window.h"

#include <SDL2/SDL.h>

#include <vector>

namespace Platform {

// Keeps the SDL handles behind a pointer, so the backend-neutral header needs no SDL type.
struct Input::Backend {
  // Closes what OpenControllers opened, one close for each successful open. The Input therefore
  // has to be destroyed while SDL's controller subsystem is still up.
  ~Backend() {
    for (SDL_GameController* controller : controllers) SDL_GameControllerClose(controller);
  }
  void OpenControllers(Input* input);

  std::vector<SDL_GameController*> controllers;
};

Input::Input(View* view, Layer* layer, bool headless)
    : view_(view), layer_(layer), headless_(headless), backend_(std::make_unique<Backend>()) {
  // Runs in the body because OpenControllers needs backend_ made and sets tilt flags on the Input,
  // which must already be initialised. A headless input opens no controller.
  if (!headless_) backend_->OpenControllers(this);
}

// Defaulted here, where Backend is complete, because the unique_ptr has to be able to delete it.
Input::~Input() = default;

// Every game controller there is; one with an accelerometer becomes the tilt source.
void Input::Backend::OpenControllers(Input* input) {
  // A failure is silent: the list stays empty, and mouse, touch and keyboard do not depend on it.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // i is a device index, not an instance id; joysticks SDL has no controller mapping for are
    // passed over.
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(i);
    if (controller == nullptr) continue;
    // Kept even without an accelerometer, so that the destructor closes it.
    controllers.push_back(controller);
    // SDL reports a sensor only once it is enabled, and 0 means success; the flags are set only if
    // readings can really arrive.
    if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) &&
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE) == 0)
      input->fixedGravity_ = input->tiltSource_ = true;
  }
}

void HandleInputEvent(Input* input, const SDL_Event& event) {
  using FingerPhase = Input::FingerPhase;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events out of touches. Those are dropped here and in the two cases
      // below, since the finger events already carry them and a touch would otherwise count twice.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      input->MouseDown(event.button.x, event.button.y);
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      input->MouseMove(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      input->MouseUp(event.button.x, event.button.y);
      break;
    case SDL_MOUSEWHEEL:
      // Only the direction counts: a y of 3 is still one zoom step, and a purely sideways scroll
      // has y 0 and does nothing.
      if (event.wheel.y != 0) input->Pinch(event.wheel.y > 0);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window.
      int w = 0, h = 0;
      // This is the size in window units, as mouse positions are, so x 0.25 in a window 800 wide
      // becomes 200.
      SDL_GetWindowSize(SDL_GetWindowFromID(event.tfinger.windowID), &w, &h);
      const FingerPhase phase = event.type == SDL_FINGERDOWN     ? FingerPhase::Down
                                : event.type == SDL_FINGERMOTION ? FingerPhase::Move
                                                                 : FingerPhase::Up;
      input->Finger(phase, static_cast<long>(event.tfinger.fingerId), static_cast<int>(event.tfinger.x * w),
                    static_cast<int>(event.tfinger.y * h));
      break;
    }
    case SDL_KEYDOWN: {
      // Held zoom keys keep zooming; every other shortcut acts once a press.
      const SDL_Keycode key = event.key.keysym.sym;
      // Equals counts as plus, so that on layouts where both share a key, zooming in needs no
      // Shift.
      const bool zoomKey = key == SDLK_PLUS || key == SDLK_EQUALS || key == SDLK_KP_PLUS || key == SDLK_MINUS ||
                           key == SDLK_KP_MINUS;
      if (event.key.repeat && !zoomKey) break;
      switch (key) {
        case SDLK_SPACE: input->PressKey("space"); break;
        case SDLK_s: input->PressKey("s"); break;
        case SDLK_l: input->PressKey("l"); break;
        case SDLK_t: input->PressKey("t"); break;
        case SDLK_p: input->PressKey("p"); break;
        case SDLK_i: input->PressKey("i"); break;
        case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: input->PressKey("plus"); break;
        case SDLK_MINUS: case SDLK_KP_MINUS: input->PressKey("minus"); break;
        case SDLK_g: input->PressKey("g"); break;
        case SDLK_k: input->PressKey("k"); break;
        case SDLK_c: input->PressKey("c"); break;
        // The keycode is the same with and without Shift, so the modifier decides; a plain f does
        // nothing.
        case SDLK_f:
          if (event.key.keysym.mod & KMOD_SHIFT) input->PressKey("F");
          break;
        case SDLK_F11: input->PressKey("f11"); break;
        case SDLK_ESCAPE: case SDLK_q: input->PressKey("escape"); break;
        // Only the fact of a press is passed on; the direction comes from the held keys in
        // ArrowKeyTargets.
        case SDLK_LEFT: case SDLK_RIGHT: case SDLK_UP: case SDLK_DOWN: input->ArrowPressed(); break;
        default: break;
      }
      break;
    }
    case SDL_CONTROLLERSENSORUPDATE:
      // Other sensors report through the same event type and are ignored. A reading equal to
      // kStandardGravity on one axis goes out as -1.
      if (event.csensor.sensor == SDL_SENSOR_ACCEL) {
        // m/s^2 in the controller's frame (x right, y up, z towards the player) to
        // g in the device's frame held upright (y down the screen when upright).
        input->SetTilt(-event.csensor.data[0] / Input::kStandardGravity,
                       -event.csensor.data[1] / Input::kStandardGravity,
                       -event.csensor.data[2] / Input::kStandardGravity);
      }
      break;
    default:
      break;
  }
}

bool Input::KeyboardPresent() { return true; }

void Input::ToggleFullscreen() {
  SDL_Window* window = layer_->backend()->displayWindow;
  // The flag is a mask that includes the plain fullscreen bit, so either kind of fullscreen counts
  // as on and is left. Asking SDL each time avoids a separate flag that could fall out of step.
  SetFullscreen(window, (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0);
}

// Reads the keys as of the last event pump, by physical position rather than layout. With opposite
// keys held, left wins over right and up over down; with neither, the target is 0.
void Input::ArrowKeyTargets(float* roll, float* pitch) const {
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  *roll = keys[SDL_SCANCODE_LEFT] ? -kTiltLimit : keys[SDL_SCANCODE_RIGHT] ? kTiltLimit : 0;
  *pitch = keys[SDL_SCANCODE_UP] ? kTiltLimit : keys[SDL_SCANCODE_DOWN] ? -kTiltLimit : 0;
}

}  // namespace Platform
