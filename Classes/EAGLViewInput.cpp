// Touches and tilt: camera spin and pitch with momentum, the two-finger field of
// view, tap launches, and the device's roll and pitch.
#include "Classes/EAGLView.h"

#include <cmath>

void EAGLView::touchesBegan(const Platform::TouchSet& touches) {
  // 1. Count the fingers; the last one enumerated is the one that matters.
  Platform::Touch location;
  for (const Platform::Touch& touch : touches) {
    currentTouches++;
    location = touch;
  }
  // 2. Any touch removes the initial help picture.
  displayInitialHelp = false;

  // 3. A single finger stops a spinning camera and marks where a drag or tap starts.
  if (touches.size() == 1) {
    if (inBar(location.x, location.y)) {
      pressInBar(location.x, location.y);
      if (buttonAt(location.x, location.y) != 0) return;  // a button press is not a scene touch
    }
    camera_rotation_speed = camera_rotation_speed_y = 0;
    mystartTouchPosition.x = location.x;
    mystartTouchPosition.y = location.y;
  }
}

void EAGLView::touchesMoved(const Platform::TouchSet& touches) {
  // 1. Two fingers spreading narrow the view, closing widen it, by 2.5 % a move.
  int moved = 0;
  Platform::Touch first;
  for (const Platform::Touch& touch : touches) {
    if (moved++ == 0) {
      first = touch;
      continue;
    }
    // The Parts' |(int)(dy)| in float arithmetic: the same for any distance an int
    // holds, and defined for every other.
    const float d = std::trunc(std::fabs(touch.y - first.y));
    if (lastdeltay < d && !lockCamera)
      fieldOfView = fieldOfView + fieldOfView / -40;
    else if (d < lastdeltay && !lockCamera)
      fieldOfView = fieldOfView + fieldOfView / 40;
    if (fieldOfView < 40) fieldOfView = 40;
    if (fieldOfView > 90) fieldOfView = 90;
    lastdeltay = d;
  }

  // 2. One finger drags the camera: the whole displacement since touch-down sets
  // the spin and pitch speeds, which the frame applies and lets decay.
  if (moved == 1 && !splashScreen && currentTouches == 1) {
    const double dx = static_cast<double>(mystartTouchPosition.x) - first.x;
    const double dy = static_cast<double>(mystartTouchPosition.y) - first.y;
    if (glowy == 0) {
      if (cameraRotX > 45) {  // the device lies on its side
        camera_rotation_speed = static_cast<float>(dy / 30);
        camera_rotation_speed_y = static_cast<float>(dx / 90);
      } else {
        camera_rotation_speed = static_cast<float>(dx / 30);
        camera_rotation_speed_y = static_cast<float>(dy / -90);
      }
    }
    if (inBar(first.x, first.y)) pressInBar(first.x, first.y);
  }
}

void EAGLView::touchesEnded(const Platform::TouchSet& touches) {
  // 1. Count the fingers up, never below zero.
  for (size_t i = 0; i < touches.size(); ++i)
    if (currentTouches > 0) currentTouches--;
  if (touches.empty()) return;

  // 2-3. A release within 30 points of where the touch began is a tap: launch there.
  // (The Parts' -30 < (int)dx < 30 is |dx| < 30, without a conversion that a distance
  // beyond an int's range would make undefined.)
  const Platform::Touch& p = touches.front();
  const float dx = mystartTouchPosition.x - p.x;
  const float dy = mystartTouchPosition.y - p.y;
  if (std::fabs(dx) < 30 && std::fabs(dy) < 30) {
    uiFadeSpeed = static_cast<float>(uiFadeSpeed + 0.01);
    userLaunch = true;
    launch_x = p.x;
    launch_y = p.y;
  }

  // 4. Buttons and the splash screen.
  releaseOnOverlay(p.x, p.y);

  // 5. No button stays highlighted after a release.
  glowy = 0;
}

// A touch the system takes away (the window lost focus) still lifts its finger,
// so the count of fingers down never sticks.
void EAGLView::touchesCancelled(const Platform::TouchSet& touches) {
  for (size_t i = 0; i < touches.size(); ++i)
    if (currentTouches > 0) currentTouches--;
}

void EAGLView::accelerometerDidAccelerate(double x, double y, double z) {
  // Low-pass the roll; the first sample's z becomes the zero of the pitch.
  _accelerometer[0] = x * 0.05 + _accelerometer[0] * 0.95;
  _accelerometer[1] = y;
  _accelerometer[2] = z * 0.05 + _accelerometer[2] * 0.95 - accelerometerOffset;
  if (!accelerometerOK) accelerometerOffset = static_cast<float>(_accelerometer[2]);
  accelerometerOK = true;
}
