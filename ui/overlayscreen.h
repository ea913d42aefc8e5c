// The overlay's screen: elements are placed in pixels of a 640 by 480
// screen, and scripts give their places as fractions of it.
#pragma once

namespace overlayscreen {

constexpr float kScreenW = 640.0f;
constexpr float kScreenH = 480.0f;

}  // namespace overlayscreen
