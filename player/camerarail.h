// The rail camera: the player's normal camera. A look-at camera whose
// viewpoint and look-at point chase two goals with a timed blend or a lag.
// The goal look-at rides on the player (with a lead in the player's
// direction of travel while it moves); the goal viewpoint is placed by
// scripts, usually on camera rails (player/railcameracomponent.h), through
// the script class "railcam" (camerarail_script.cpp). A jump bobs the view.
#pragma once

#include "core/crc32.h"
#include "player/basecamera.h"

struct RailCameraDesc;

class CameraRail : public BaseCamera {
 public:
  static constexpr u32 kTypeId = Halvoran::Crc32("camerarail").Value();
  // How long the view takes over another camera's record in Blend.
  static constexpr float kBlendTakeOverTime = 5.0f;
  static constexpr float kBobGravity = 19.6f;
  static constexpr int kResetSnapFrames = 5;

  explicit CameraRail(const Mtx_t& start);

  void Update(PlayerInput* input, float dt) override;
  void Blend(BaseCamera* other) override;
  void Reset(int n) override;
  void DoAction(int mode) override;
  void SetSpeed(float speed) override { mfPlayerSpeed = speed; }
  bool IsTalmyrType(int id) override;
  VM::VMObject* GetTalmyrClass() override;

  void SetUpJump(float jumpSpeed, float doubleJumpSpeed, float extraGravity);
  void SetTopSpeed(float speed) { mfTopSpeed = speed; }

  V_t mvEye{};
  V_t mvLookAt{};
  V_t mvGoalEye{};
  V_t mvGoalLookAt{};
  s32 mbLookAtHeld = 0;
  f32 mfBlendTime = 0;
  f32 mfLookAtHeight = 0;
  f32 mfJumpSpeed = 0;
  f32 mfDoubleJumpSpeed = 0;
  f32 mfExtraGravity = 0;
  f32 mfBobOffset = -1.0f;  // a bob runs while it is 0 or more
  f32 mfBobVelocity = 0;
  f32 mfBobTime = 0;
  f32 mfBobDuration = 0;
  f32 mfForwardOffset = 0;
  f32 mfLeadSpeed = 0;
  f32 mfPlayerSpeed = 0;
  f32 mfTopSpeed = 10.0f;
  s32 mbDoubleJumpTaken = 0;
  s32 mnSnapFrames = 0;
  const RailCameraDesc* mpDesc = nullptr;

 private:
  void Chase(float dt);
  void Lead(float dt);
};

// The class table of "railcam", or null until made.
extern VM::VMObject* RailCam_pClassTable;
void RailCam_ReleaseClass();
