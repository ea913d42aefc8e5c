#include "core/debugcamkeys.h"

#include <algorithm>

#include "core/camctrl.h"
#include "host/input/debugcammoves.h"

namespace {

using namespace host;

// +1, -1 or 0 (neither or both held).
f32 Direction(u32 moves, u32 positive, u32 negative) {
  return ((moves & positive) ? 1.0f : 0.0f) - ((moves & negative) ? 1.0f : 0.0f);
}

// What the mouse mode makes of one unit of axis change in one second of its
// frame time (core/camctrl.cpp): pan and vertical moves 5 * 3 * 0.04 orbit
// distances, orbiting turns 2 * 5 * 0.15 radians, zooming 2 * 5 * 2 units.
constexpr f32 kPanGain = 0.6f;
constexpr f32 kOrbitGain = 1.5f;
constexpr f32 kZoomGain = 20.0f;

// Two moves of one gesture held together go no faster than one.
f32 Diagonal(f32 a, f32 b) { return a != 0.0f && b != 0.0f ? 0.70710678f : 1.0f; }

}  // namespace

DebugCamKeyInput DebugCamKeys_Input(u32 moves, float dt) {
  const f32 forward = Direction(moves, kCamForward, kCamBack);
  const f32 right = Direction(moves, kCamRight, kCamLeft);
  const f32 up = Direction(moves, kCamUp, kCamDown);
  const f32 orbitRight = Direction(moves, kCamOrbitRight, kCamOrbitLeft);
  const f32 orbitUp = Direction(moves, kCamOrbitUp, kCamOrbitDown);
  const f32 zoomIn = Direction(moves, kCamZoomIn, kCamZoomOut);

  // Axis change per unit of speed: the controller multiplies the change by
  // its frame time t (dt, but at least CAMCTRL_MOUSE_MIN_DT); the keys' change
  // is dt / t, so that the move comes to speed * dt.
  const f32 perSpeed = dt > 0.0f ? dt / std::max(dt, CAMCTRL_MOUSE_MIN_DT) : 0.0f;
  // Mouse y is down positive: the controller pans forward, rises, tilts up
  // and zooms in for a positive dy.
  if (up != 0.0f) {
    return {CAMCTRL_BUTTON_PAN | CAMCTRL_BUTTON_ZOOM, 0.0f, up * DEBUGCAMKEYS_VERTICAL_SPEED / kPanGain * perSpeed};
  }
  if (orbitRight != 0.0f || orbitUp != 0.0f) {
    const f32 k = Diagonal(orbitRight, orbitUp) / kOrbitGain * perSpeed;
    return {CAMCTRL_BUTTON_ORBIT, orbitRight * DEBUGCAMKEYS_ORBIT_SPEED * k, orbitUp * DEBUGCAMKEYS_ORBIT_TILT_SPEED * k};
  }
  if (zoomIn != 0.0f) return {CAMCTRL_BUTTON_ZOOM, 0.0f, zoomIn * DEBUGCAMKEYS_ZOOM_SPEED / kZoomGain * perSpeed};
  if (forward != 0.0f || right != 0.0f) {
    const f32 k = DEBUGCAMKEYS_PAN_SPEED * Diagonal(forward, right) / kPanGain * perSpeed;
    return {CAMCTRL_BUTTON_PAN, right * k, forward * k};
  }
  return {0, 0.0f, 0.0f};
}
