// The debug camera on the keys: the moves the host reports
// (host/input/debugcammoves.h) become what a mouse would give the debug
// camera's mouse mode (core/camctrl.h): its held buttons and a change of
// axes 0 and 1. The controller's algorithm stays as it is.
//
// The controller scales a mouse movement by the frame time, with a floor of
// CAMCTRL_MOUSE_MIN_DT; the keys' change is the move's speed times the frame
// time divided by that same scale, so the camera moves as far in a second at
// any frame rate. Like the mouse, one gesture at a time, the controller's
// first match: up and down over orbiting over zooming over panning. Opposite
// moves held together cancel.
#pragma once

#include "host/types.h"

struct DebugCamKeyInput {
  u32 held;  // CAMCTRL_BUTTON_* bits; 0 when no move is held
  f32 dx;    // change of axis 0 (mouse x, right positive)
  f32 dy;    // change of axis 1 (mouse y, down positive)
};

DebugCamKeyInput DebugCamKeys_Input(u32 moves, float dt);

// Speeds of the keys' moves.
constexpr f32 DEBUGCAMKEYS_PAN_SPEED = 0.75f;        // orbit distances a second
constexpr f32 DEBUGCAMKEYS_VERTICAL_SPEED = 0.5f;    // orbit distances a second
constexpr f32 DEBUGCAMKEYS_ORBIT_SPEED = 1.5f;       // radians a second, round the target
constexpr f32 DEBUGCAMKEYS_ORBIT_TILT_SPEED = 1.0f;  // radians a second, over it
constexpr f32 DEBUGCAMKEYS_ZOOM_SPEED = 15.0f;       // units of distance a second
