#include "player/playerinput.h"

#include <cmath>
#include <iterator>

#include "core/descmgr.h"
#include "core/descschema.h"
#include "core/input.h"
#include "host/os.h"
#include "player/playerhooks.h"
#include "player/playermath.h"

namespace {

using playermath::kPi;

using InputD = PlayerInputDesc;

constexpr f32 kOneDegree = kPi / 180.0f;
constexpr f32 kSwipeMinSpan = 1.0f;  // g between the two extremes of a swipe
constexpr int kSwipeMaxAge = 3;      // samples since the swipe's nearer extreme
constexpr int kSwipeMaxLength = 15;  // samples between its two extremes
constexpr f32 kDeadZoneScale = 0.3f;

// Roles of the button word.
constexpr u32 kJump = INPUT_BUTTON_A;         // "btn_1"
constexpr u32 kUse = INPUT_BUTTON_B;          // "btn_2"
constexpr u32 kItem = INPUT_BUTTON_C;         // "btn_3"
constexpr u32 kAction = INPUT_BUTTON_Z;       // "btn_4"
constexpr u32 kTapButton = INPUT_BUTTON_PLUS;  // "btn_5"
constexpr u32 kEquip = INPUT_BUTTON_PLUS | INPUT_BUTTON_MINUS;

const DescriptorEntry aPlayerInputDescriptor[] = {
    DescGroup("wiimote"),
    DescFloat("wiimote_min_accel", offsetof(InputD, wiimote_min_accel), 0.1f, 0.0f, 3.2f, 0.0064f),
    DescFloat("aoe_min_accel", offsetof(InputD, aoe_min_accel), 0.85f, 0.0f, 3.2f, 0.0064f),
    DescFloat("aoe_vert_threshold", offsetof(InputD, aoe_vert_threshold), 0.87f, 0.0f, 1.0f, 0.002f),
    DescFloat("fireball_min_accel", offsetof(InputD, fireball_min_accel), 0.1f, 0.0f, 3.2f, 0.0064f),
    DescFloat("fireball_angle", offsetof(InputD, fireball_angle), 0.524f, 0.0f, 0.785f, 0.00157f),
    DescFloat("magic_min_accel", offsetof(InputD, magic_min_accel), 0.1f, 0.0f, 3.2f, 0.0064f),
    DescFloat("magic_angle", offsetof(InputD, magic_angle), 0.524f, 0.0f, 0.785f, 0.00157f),
    DescFloat("scale_factor", offsetof(InputD, scale_factor), 3.0f, 0.0f, 5.0f, 0.01f),
    DescGroup("nunchuk"),
    DescFloat("nunchuk_min_accel", offsetof(InputD, nunchuk_min_accel), 0.1f, 0.0f, 3.2f, 0.0064f),
};

// Kept for a disc without the record.
PlayerInputDesc sDefaults{};

const PlayerInputDesc* FindInputDesc() {
  if (DescMgr::mpMgr != nullptr) {
    if (auto* desc = static_cast<const PlayerInputDesc*>(
            DescMgr::FindName("playerinput", static_cast<int>(kPlayerInputDescTypeId)))) {
      return desc;
    }
  }
  OSReport("PlayerInput: no \"playerinput\" descriptor; the shake thresholds are the defaults\n");
  PlayerInputDesc_SetDefaults(&sDefaults);
  return &sDefaults;
}

// A difference of angles wrapped into [-pi, pi].
f32 WrapDifference(f32 d) {
  if (d > kPi) return d - 2.0f * kPi;
  if (d < -kPi) return d + 2.0f * kPi;
  return d;
}

// Bit 1 on the first frame above the threshold, bit 2 while above it.
u8 Shake(u8 bits, f32 deviation, f32 threshold) {
  if (deviation <= threshold) return 0;
  if ((bits & PlayerInput::kShaking) == 0) bits |= PlayerInput::kShakeStarted;
  else bits &= static_cast<u8>(~PlayerInput::kShakeStarted);
  return bits | PlayerInput::kShaking;
}

}  // namespace

bool PlayerInputDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kPlayerInputDescTypeId), "playerinput", nullptr, nullptr,
                               sizeof(PlayerInputDesc), aPlayerInputDescriptor,
                               static_cast<int>(std::size(aPlayerInputDescriptor)), nullptr) != 0;
}

void PlayerInputDesc_SetDefaults(PlayerInputDesc* desc) {
  DescMgr::SetDefaults(desc, aPlayerInputDescriptor, static_cast<int>(std::size(aPlayerInputDescriptor)), 0);
}

PlayerInput::PlayerInput(Input* input) : mpInput(input), mpDesc(FindInputDesc()) {}

void PlayerInput::Rumble(float time, float strength) {
  if (mpInput != nullptr) Input_Rumble(mpInput, time, strength);
}

void PlayerInput::Update(float dt) {
  Input& in = *mpInput;
  in.deadZone = kDeadZoneScale * Player_AimDeadZone();
  UpdateStick();
  mfStick2Angle = in.aux[2];
  mfStick2Magnitude = in.aux[3];
  UpdateTap(dt, in.held);
  mfStickX = in.axes[0].cur;
  mfStickY = in.axes[1].cur;
  mbUsePressed = (in.pressed & kUse) != 0;
  mnUseHeld = in.held & kUse;
  mnActionHeld = in.held & kAction;
  mbJumpPressed = (in.pressed & kJump) != 0;
  mbActionPressed = (in.pressed & kAction) != 0;
  mbItemPressed = (in.pressed & kItem) != 0;
  mbEquipPressed = (in.pressed & kEquip) != 0;
  UpdateShakes();
  UpdateSwipes();
  UpdateRotation(dt);
  mbNoInput = in.axes[0].cur == 0.0f && in.axes[1].cur == 0.0f && in.held == 0 && in.pressed == 0 && in.repeat == 0;
}

void PlayerInput::UpdateStick() {
  const Input& in = *mpInput;
  mfStickAngle = in.aux[0];
  mfStickMagnitude = in.aux[1];
  const u32 b = in.held;
  const bool up = (b & INPUT_BUTTON_UP) != 0;
  const bool down = (b & INPUT_BUTTON_DOWN) != 0;
  const bool left = (b & INPUT_BUTTON_LEFT) != 0;
  f32 angle = -1.0f;
  if ((b & INPUT_BUTTON_RIGHT) != 0) {
    angle = up ? kPi / 4.0f : down ? 7.0f * kPi / 4.0f : 0.0f;
  } else if (up) {
    angle = left ? 3.0f * kPi / 4.0f : kPi / 2.0f;
  } else if (left) {
    angle = down ? 5.0f * kPi / 4.0f : kPi;
  } else if (down) {
    angle = 3.0f * kPi / 2.0f;
  }
  if (angle >= 0.0f) {
    mfStickAngle = angle;
    mfStickMagnitude = 1.0f;
  }
}

void PlayerInput::UpdateTap(float dt, u32 held) {
  mbCameraTap = 0;
  if ((held & kTapButton) != 0) {
    if (mfHoldTimer > 0.0f) {
      mfHoldTimer -= dt;
    } else if (mfHoldTimer < 0.0f) {
      mfHoldTimer = 0.0f;
    }
    return;
  }
  if (mfHoldTimer > 0.0f && mfHoldTimer < kTapSeconds) mbCameraTap = 1;
  mfHoldTimer = kTapSeconds;
}

// The newest sample's deviation from 1 g: entry 1 of the histories (entry 0
// is their mean, which a short shake hardly moves).
void PlayerInput::UpdateShakes() {
  const Input& in = *mpInput;
  const f32 remote = in.accMagHist != nullptr ? in.accMagHist[1] : 0.0f;
  const f32 nunchuk = in.nunAccMagHist != nullptr ? in.nunAccMagHist[1] : 0.0f;
  mnRemoteShake = Shake(mnRemoteShake, remote, mpDesc->wiimote_min_accel);
  mnNunchukShake = Shake(mnNunchukShake, nunchuk, mpDesc->nunchuk_min_accel);
}

// Only the newest half-wave of the remote's x and z axes counts: a short,
// recent wave across x is a swipe one way or the other; with z falling
// instead of rising, a wave with the remote turned up is the third gesture.
void PlayerInput::UpdateSwipes() {
  mnSwipe = 0;
  const Input& in = *mpInput;
  if (in.waves[0] == nullptr || in.waves[2] == nullptr) return;
  const waveData& x = in.waves[0][0];
  const waveData& z = in.waves[2][0];
  if (x.firstIdx <= 0 || std::fabs(x.second - x.first) <= kSwipeMinSpan) return;
  if (z.first + z.second > 0.0f) {
    if (x.firstIdx <= kSwipeMaxAge && x.secondIdx - x.firstIdx < kSwipeMaxLength) {
      mnSwipe = x.first > x.second ? kSwipeOneWay : kSwipeOtherWay;
    }
  } else if (z.firstIdx >= 0 && in.gesture.y > 0.0f) {
    mnSwipe = kSwipeThird;
  }
}

// The first stick only: the second pair is always at rest with the remote
// and the nunchuk, so its counters stay 0.
void PlayerInput::UpdateRotation(float dt) {
  if (mfStickMagnitude > kRotationMagnitude) {
    const f32 delta = WrapDifference(mfStickAngle - mafPrevAngle[0]);
    s32& count = manRotationCount[0];
    if (delta > kOneDegree && delta < kPi / 2.0f) {
      count = count < 0 ? 1 : count + 1;
    } else if (-delta > kOneDegree && -delta < kPi / 2.0f) {
      count = count > 0 ? -1 : count - 1;
    }
    if ((count > 2 || count < -2) && delta != 0.0f) mafRotation[0] += delta;
    if (std::fabs(mafRotation[0]) > 2.0f * kPi && dt > 0.0f) mafRotationRate[0] = 180.0f * -delta / kPi / dt;
  } else {
    manRotationCount[0] = 0;
    mafRotation[0] = 0.0f;
    mafRotationRate[0] = 0.0f;
  }
  mafPrevAngle[0] = mfStickAngle;
}
