// The aim camera: the over-the-shoulder view of the player's slingshot mode.
// The stick turns the body and tilts the view; the camera hangs at an offset
// from a bone of the body (the one the player manager names when it switches
// to aim mode), looks past one shoulder, changes shoulder when a wall blocks
// the view head-on, is pulled in front of obstacles and smooths its position
// over the last five frames (from its first place on after it takes the
// view). Scripts can limit its pitch and its yaw range;
// the lock-on manager takes its angles over while a target is locked.
//
// Its record is a direction camera: it looks from the record's position
// along the record's yaw and pitch (pitch pi/2 is level).
#pragma once

#include "core/crc32.h"
#include "player/basecamera.h"

class PersonSim;
struct CameraAimDesc;

class CameraAim : public BaseCamera {
 public:
  static constexpr u32 kTypeId = Halvoran::Crc32("cameraaim").Value();
  static constexpr int kHistory = 5;
  // The bone the player manager hangs the camera from in aim mode.
  static constexpr int kAimBoneType = 33;

  CameraAim(const Mtx_t& start, PersonSim* body);

  // An angle brought back into -pi..pi by one turn at the most, as the aim
  // camera and the lock-on turn the view.
  static f32 WrapOnce(f32 x);

  void Update(PlayerInput* input, float dt) override;
  void Blend(BaseCamera*) override { Reset(0); }
  // Bone cleared, level, shoulder and turn reset, base yaw = the body's
  // facing; limits kept. The next update's place fills the history.
  void Reset(int) override;
  void SetSpeed(float) override {}
  bool IsTalmyrType(int id) override;

  // The bone of that type in the body's skeleton (0: the player matrix).
  void SetBoneIndex(int boneType);
  // Both pitches 0: the default pitch range and no yaw limits. Otherwise the
  // pitch range and the yaw range about the body's present facing (radians).
  void SetCameraAimLimits(float minPitch, float maxPitch, float yawNegative, float yawPositive);

  int mnBoneType = 0;
  int mnBoneIndex = 0;
  int mnTurnDirection = 0;
  int mnShoulderSide = 1;
  int mbForcedUpdate = 0;
  int mbLimitsOn = 0;
  f32 mfPitch = 0;
  f32 mfBaseYaw = 0;
  f32 mfYawLimitNegative = 0;
  f32 mfYawLimitPositive = 0;
  f32 mfYawOffset = 0;
  V_t mavHistory[kHistory] = {};
  // Set when the camera is made, reset or hung from a bone: its next place
  // fills the whole history.
  int mbHistoryStale = 1;
  PersonSim* mpBody = nullptr;
  CameraAimDesc* mpDesc = nullptr;

 private:
  void UpdateYaw(PlayerInput* input, float dt);
  void FrameOfView(Mtx_t* m);
};
