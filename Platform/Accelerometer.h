// Accelerometer: samples of the device's acceleration in units of gravity. On the
// desktop a simulated gravity vector stands in, held upright at (0, -1, 0) and
// tilted by the arrow keys or a game controller; once any tilt source exists the
// shell delivers one sample per frame to the delegate.
#pragma once

namespace Platform {

class AccelerometerDelegate {
 public:
  virtual ~AccelerometerDelegate() = default;
  virtual void accelerometerDidAccelerate(double x, double y, double z) = 0;
};

class Accelerometer {
 public:
  static Accelerometer& Shared();

  double updateInterval = 0;
  AccelerometerDelegate* delegate = nullptr;

  // Delivers one sample to the delegate, if there is one.
  void Deliver(double x, double y, double z) const {
    if (delegate) delegate->accelerometerDidAccelerate(x, y, z);
  }
};

}  // namespace Platform
