// Spline-constrained proxy locomotion: the character proxy of
// HavokLocoMotion held on or near a spline path of the world, for persons
// whose movement mode is 0x45A78000 and for the length of a balance.
//
// Each update the wanted velocity is turned along the spline's tangent at the
// nearest point, the body is pulled back toward the spline (within the
// descriptor's "SplineWidth", at "CorrectionSpeed") and lifted onto it when it
// sinks more than kSinkMargin below. As the person passes the middle of a
// spline the spline path hands it on to a connected one. The proxy is
// integrated inside the world's step by a post-collide listener, not by the
// person's update; the person reads the listener's smoothed position back.
//
// The current spline's container stays locked while it is current, so that
// it cannot be deleted under the body. Without a current spline the body
// stands (CalcNewPosition does nothing) until SetLedgeSpline or Beam gives it
// one.
#pragma once

#include "character/havoklocomotion.h"

class SplinePath;

class HavokSplineLocoMotion : public HavokLocoMotion {
 public:
  // Below the spline point by more than this, the body is lifted onto it.
  static constexpr f32 kSinkMargin = 0.15f;
  // Along the tangent faster than this, the body counts as moving along.
  static constexpr f32 kAlongSpeed = 0.4f;
  // Without a proxy, less than this above the ground counts as landed.
  static constexpr f32 kLandedHeight = 0.15f;
  // Rising or falling faster than this, the body gets no correction pull.
  static constexpr f32 kStillVertical = 0.01f;
  // Beam considers the splines nearer than this (squared distance) only.
  static constexpr f32 kBeamReach = 8888889.0f;
  static constexpr int kBeamMaxSplines = 64;

  // Starts on the spline path of the container splineId (when there is one:
  // the person is put at the spline's nearest point and turned along it in
  // the sense nearer its facing); 0, or an id without a spline path
  // (reported), starts with no spline.
  HavokSplineLocoMotion(PersonSim* person, int splineId);
  ~HavokSplineLocoMotion() override;

  void Destroy() override;
  V_t* GetDirection() override { return &mvSplineDir; }
  void SetVelChange(V_t* change) override;
  void IncrVelChange(const V_t* add) override;
  void UpdateMotion(float dt) override;
  void CalcNewPosition(float dt) override;
  int IsInAir(float minTime, float minHeight) override;
  int IsHitGround() override;
  void Beam(V_t* pos) override;
  void Freeze() override;
  void SetSplineCorrection(int on) override { mbSplineCorrection = on; }
  void SetLedgeSpline(SplinePath* spline, bool fromStart) override;
  void RenderDebug(float a, float b, float c, float d) override;

  SplinePath* GetSpline() const { return mpSpline; }
  PersonProxyPostCollideListener* GetPostCollideListener() const { return mpPostCollideListener; }

  V_t mvSplineDir{};
  s32 mbSplineCorrection = 1;
  u16 mnSplineKey = 0;
  f32 mfSplineTime = 0;

 protected:
  hkpShape* MakeInitialShape() const override;
  u32 FilterWord() const override;
  bool WantsPhysical() const override;
  void CreateProxy() override;
  void ReleaseProxy() override;

 private:
  // Makes spline current, moving the container lock over to it.
  void SwitchSpline(SplinePath* spline);
  // The spline's unit tangent at time t, in world space.
  V_t WorldTangent(SplinePath* spline, f32 t, u16& key);
  // Turns a horizontal capsule with the person's facing.
  void TurnHorizontalProxy();
  // Puts the body or proxy at the physics position p and the displayed
  // position with it.
  void PlaceBody(const V_t& p);
  // The velocity v turned along the spline and pulled toward it.
  V_t Correct(V_t v);

  SplinePath* mpSpline = nullptr;
  PersonProxyPostCollideListener* mpPostCollideListener = nullptr;
  hkpWorld* mpListenerWorld = nullptr;
};

// The maker the person code installs for the movement mode 0x45A78000 and
// the balance.
LocoMotion* CreateHavokSplineLocoMotion(PersonSim* person, int splineId);
