/*
 * Holds the shared accelerometer, which is built on first use.
 */
#include "Platform/Accelerometer.h"

namespace Platform {

Accelerometer& Accelerometer::Shared() {
  static Accelerometer shared;
  return shared;
}

}  // namespace Platform
