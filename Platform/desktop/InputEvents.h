// The desktop's input events: SDL's mouse, touch, wheel, keyboard and game-controller
// events turned into the calls of the backend-neutral input (Platform/Input.h), which
// never sees SDL.
#pragma once

union SDL_Event;

namespace Platform {

class Input;

// One SDL event; those of other kinds than the above are ignored.
void HandleInputEvent(Input* input, const SDL_Event& event);

}  // namespace Platform
