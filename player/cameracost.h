// The cameras' share of the main thread's frame, for the engine's frame
// benchmark (bench/frame_bench.cpp): the active camera's steps in the player
// manager and the camera script's call each frame run inside a
// CameraCost::Scope, which adds its time to the total while a clock is set.
// The game sets none, and then nothing is timed.
#pragma once

namespace CameraCost {

// Milliseconds on a clock of the benchmark's choosing.
using Clock = double (*)();

inline Clock sClock = nullptr;
inline double sTotalMs = 0.0;

class Scope {
 public:
  Scope() : mStart(sClock != nullptr ? sClock() : 0.0) {}
  ~Scope() {
    if (sClock != nullptr) sTotalMs += sClock() - mStart;
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  double mStart;
};

// The cameras' time since the last call.
inline double Take() {
  const double ms = sTotalMs;
  sTotalMs = 0.0;
  return ms;
}

}  // namespace CameraCost
