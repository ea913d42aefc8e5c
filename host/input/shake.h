// The synthetic shake that a key, a controller button or a recorded line can
// ask for: the remote (or nunchuk) swung round in a circle, so the gesture
// analysis finds alternating extremes on x and z and a turning direction.
#pragma once

#include "host/mtxvec.h"

namespace host {

// What a remote or nunchuk at rest reads: gravity, -1 g on y (lying flat,
// buttons up).
constexpr Vec kPadRestAcceleration{0.0f, -1.0f, 0.0f};

constexpr float kShakeRadius = 2.0f;  // g
constexpr int kShakeFramesPerTurn = 16;

// The acceleration `frame` frames after the shake began (frame 0 reads rest):
// a circle of kShakeRadius in the x-z plane that starts at rest, one turn every
// kShakeFramesPerTurn frames; `back` turns the other way.
Vec Shake_Acceleration(int frame, bool back);

}  // namespace host
