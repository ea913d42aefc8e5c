// The step the input tests advance by: one frame of the game's 60 Hz update.
#pragma once

namespace inputframe {

constexpr float kFrame = 1.0f / 60;

}  // namespace inputframe
