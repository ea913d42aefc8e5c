// The player's commands of one frame, made from the first controller: the
// stick as magnitude and angle (the d-pad overrides it) and as raw axes, one
// flag per button role, a short tap of the plus button, shakes of the remote
// and of the nunchuk, swipes of the remote, how fast the stick is circled,
// and whether the controller is untouched.
//
// Button roles: jump "btn_1" (A), use "btn_2" (B), item "btn_3" (C), action
// "btn_4" (Z), equip "btn_5" or "btn_6" (plus, minus); the camera tap is
// "btn_5" let go within 0.2 s of being pressed.
#pragma once

#include <cstddef>

#include "core/snipheap.h"
#include "host/bigendian.h"
#include "host/types.h"

struct Input;

constexpr u32 kPlayerInputDescTypeId = 0x271712FFu;  // name id of "playerinput"

// "playerinput": 36 bytes, the shake thresholds in g above 1 g. Only the two
// min_accel values are read; the rest are kept for the tuning tools.
struct PlayerInputDesc {
  be_f32 nunchuk_min_accel;
  be_f32 wiimote_min_accel;
  be_f32 aoe_min_accel;
  be_f32 aoe_vert_threshold;
  be_f32 fireball_min_accel;
  be_f32 fireball_angle;
  be_f32 magic_min_accel;
  be_f32 magic_angle;
  be_f32 scale_factor;
};
static_assert(sizeof(PlayerInputDesc) == 36 && offsetof(PlayerInputDesc, scale_factor) == 32);

// Registers the type "playerinput" (11 rows); true when done.
bool PlayerInputDesc_Register();
// The record with every row's default.
void PlayerInputDesc_SetDefaults(PlayerInputDesc* desc);

class PlayerInput : public HeapAllocated {
 public:
  // Bits of the shake bytes.
  static constexpr u8 kShakeStarted = 1;
  static constexpr u8 kShaking = 2;
  // Bits of the swipe word.
  static constexpr u16 kSwipeOneWay = 1;
  static constexpr u16 kSwipeOtherWay = 2;
  static constexpr u16 kSwipeThird = 4;
  static constexpr f32 kTapSeconds = 0.2f;
  // The stick counts as circled above this magnitude.
  static constexpr f32 kRotationMagnitude = 0.7f;

  // Bound to input; the descriptor is the record named "playerinput", or the
  // defaults (with a message) when the disc has none.
  explicit PlayerInput(Input* input);

  // The frame's commands from the bound input (its dead zone is written
  // first, from the aim dead-zone option).
  void Update(float dt);
  void Rumble(float time, float strength);

  Input* mpInput;
  f32 mfStickMagnitude = 0;  // 0..1 after the dead zone
  f32 mfStickAngle = 0;      // radians: 0 right, pi/2 up, pi left, 3pi/2 down
  f32 mfStick2Magnitude = 0;
  f32 mfStick2Angle = 0;
  f32 mfStickX = 0;  // right positive
  f32 mfStickY = 0;  // down positive
  s32 mbJumpPressed = 0;
  s32 mbActionPressed = 0;
  u32 mnActionHeld = 0;  // the "btn_4" bit or 0
  s32 mbNoInput = 0;
  s32 mbCameraTap = 0;
  s32 mbUsePressed = 0;
  u32 mnUseHeld = 0;  // the "btn_2" bit or 0
  s32 mbEquipPressed = 0;
  s32 mbItemPressed = 0;
  f32 mfHoldTimer = kTapSeconds;  // the first update without "btn_5" sets it too
  s32 manRotationCount[2] = {};
  f32 mafPrevAngle[2] = {};
  f32 mafRotation[2] = {};
  f32 mafRotationRate[2] = {};  // degrees per second, clockwise positive
  u8 mnNunchukShake = 0;
  u8 mnRemoteShake = 0;
  u16 mnSwipe = 0;
  const PlayerInputDesc* mpDesc;

 private:
  void UpdateStick();
  void UpdateTap(float dt, u32 held);
  void UpdateShakes();
  void UpdateSwipes();
  void UpdateRotation(float dt);
};

