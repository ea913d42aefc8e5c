// Track locomotion: the body runs along the animation track of a world
// instance (its path), under its own gravity and without any physics.
//
// The path is the instance's path track in world space (the instance's
// rotation and position applied to the track's values). Move input along the
// track's tangent walks the time forward or back by one over the length of
// the track's derivative per update, whatever the frame time; the body stands
// on the path point of that time, or falls onto it from above at 19.6 units/s²
// (twice 9.8).
#pragma once

#include "character/animtrack.h"
#include "character/locomotion.h"
#include "core/snipmath.h"
#include "host/types.h"

class SplineLocoMotion : public LocoMotion {
 public:
  static constexpr f32 kGravity = 19.6f;
  // Dot of the tangent and the move input beyond which the body moves.
  static constexpr f32 kMoveThreshold = 0.4f;
  // Height above the path under which the body counts as landed.
  static constexpr f32 kLandMargin = 0.15f;

  // Takes the path from the world instance instanceId (its record must be
  // resident) and puts the person at the path's start. Without a usable path
  // (reported) the body keeps its place and does not move.
  SplineLocoMotion(PersonSim* person, int instanceId);

  // True when the locomotion found its path.
  bool HasTrack() const { return mpTrack != nullptr; }

  int GetMotionType() override { return kMotionTrack; }
  void InitPhysical(int) override {}
  void SetPhysicalInternal(int) override {}
  void ForcePhysicalInternal(int) override {}
  void ProcessPhysicalStateChange() override {}
  hkpRigidBody* GetRigidBody() override { return nullptr; }
  hkpShapePhantom* GetPhantomShape() override { return nullptr; }
  int SetCrouch(int) override { return 0; }
  V_t* GetDirection() override;
  void SetPosition(V_t*) override {}
  V_t* GetVelocity() override { return &m_zerovec; }
  void SetVelocity(V_t*) override {}
  void SetVelChange(V_t*) override {}
  void ClearVelocity() override {}
  void IncrVelocity(const V_t*) override {}
  void IncrVelChange(const V_t* add) override { mfVertVelChange += add->y; }
  void CalcIdleAcc() override {}
  void CalcClimbIdleAcc() override {}
  void CalcMoveAcc(const V_t*) override {}
  void CalcAirAcc(const V_t*) override {}
  // Gravity and the pending vertical change into the body's height.
  void UpdateMotion(float dt) override;
  // Walks the track by the move input and puts the body on the path.
  void CalcNewPosition(float dt) override;
  // Above the path by more than "maxgrounddist"; the arguments are not used.
  int IsInAir(float minTime, float minHeight) override;
  // Less than kLandMargin above the path.
  int IsHitGround() override;
  void CheckSupport(float) override {}
  void Beam(V_t*) override {}
  void Freeze() override {}
  int SwapPhantomShape(hkpShape*, const hkVector4&) override { return 1; }
  void RotatePhantomShape(const hkRotation&, const hkVector4&) override {}
  void RenderShape() override {}
  void RenderDebug(float, float, float, float) override {}

  f32 mfTime = 0;  // on the track, in ticks
  const AnimTrack* mpTrack = nullptr;
  f32 mfStartTime = 0;  // of the track's first key
  f32 mfEndTime = 0;    // of its last key
  u16 mnKey = 0;        // key cursor of the track's interpolation
  PersonSim* mpPerson;
  Mtx_t mPathMtx{};  // the instance's world matrix
  f32 mfVertVel = 0;
  f32 mfVertVelChange = 0;  // added at the next UpdateMotion

  static V_t m_zerovec;

 private:
  // The path's world point at time t.
  V_t PathPoint(f32 t);
  // The track's derivative at time t turned into world space (the move input
  // and the velocity are world vectors; the turn keeps its length).
  V_t Derivative(f32 t);

  V_t mvDirection{};  // GetDirection's answer
};

LocoMotion* CreateSplineLocoMotion(PersonSim* person, int instanceId);
