// A value that runs back and forth between two bounds at a rate per second:
// the bar's flash phase, the music bar's marker pulse.
#pragma once

#include <cmath>

// Moves *value by *rate * dt. A step that reaches or passes a bound is folded
// back inside and the rate turned to point inwards. A plain sign flip would
// leave the value outside after one long frame (a loading hitch), and from
// then on flip the rate every frame: the pulse would stand still for good.
// With high not above low nothing moves.
inline void PingPong(float* value, float* rate, float low, float high, float dt) {
  if (!(high > low)) return;
  float v = *value + *rate * dt;
  if (v >= high) {
    v = high - (v - high);
    *rate = -std::fabs(*rate);
  } else if (v <= low) {
    v = low + (low - v);
    *rate = std::fabs(*rate);
  }
  // A step longer than the whole range is held to it.
  *value = v < low ? low : (v > high ? high : v);
}
