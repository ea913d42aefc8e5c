/*
 * Turns a frame count into a point on a circle through the rest reading; it keeps no state, so
 * callers count frames.
 */
#include "host/input/shake.h"

#include <cmath>
#include <numbers>

namespace host {

Vec Shake_Acceleration(int frame, bool back) {
  const double turn = static_cast<double>(frame % kShakeFramesPerTurn) / kShakeFramesPerTurn;
  const double angle = 2.0 * std::numbers::pi * turn;
  const float x = kShakeRadius * static_cast<float>(std::sin(angle));
  // 1 - cos makes z start at 0 and swing one way only, peaking at 4 g on frame 8.
  const float z = kShakeRadius * static_cast<float>(1.0 - std::cos(angle));
  return Vec{kPadRestAcceleration.x + (back ? -x : x), kPadRestAcceleration.y, kPadRestAcceleration.z + z};
}

}  // namespace host
