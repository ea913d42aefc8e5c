// The debug camera's moves as keys give them: one bit per move held. The
// host's sources report them (the keyboard while the camera's key mode is on,
// a recorded file's `debugcam=` word); core/debugcamkeys.h turns them into
// the mouse record's input that the debug camera reads.
#pragma once

#include "host/types.h"

namespace host {

enum DebugCamMove : u32 {
  kCamForward = 1u << 0,
  kCamBack = 1u << 1,
  kCamLeft = 1u << 2,
  kCamRight = 1u << 3,
  kCamUp = 1u << 4,
  kCamDown = 1u << 5,
  kCamOrbitLeft = 1u << 6,
  kCamOrbitRight = 1u << 7,
  kCamOrbitUp = 1u << 8,
  kCamOrbitDown = 1u << 9,
  kCamZoomIn = 1u << 10,
  kCamZoomOut = 1u << 11,
};
constexpr int kDebugCamMoves = 12;

// The moves' names in recorded files; the mapping file's controls are these
// with "cam_" before them.
struct DebugCamMoveName {
  const char* name;
  u32 bit;
};
constexpr DebugCamMoveName kDebugCamMoveNames[kDebugCamMoves] = {
    {"forward", kCamForward},         {"back", kCamBack},           {"left", kCamLeft},
    {"right", kCamRight},             {"up", kCamUp},               {"down", kCamDown},
    {"orbit_left", kCamOrbitLeft},    {"orbit_right", kCamOrbitRight}, {"orbit_up", kCamOrbitUp},
    {"orbit_down", kCamOrbitDown},    {"zoom_in", kCamZoomIn},      {"zoom_out", kCamZoomOut},
};

}  // namespace host
