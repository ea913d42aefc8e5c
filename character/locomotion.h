// How a person's body moves: every PersonSim moves through one LocoMotion.
// The person's state functions ask it for accelerations and velocities, the
// person's update asks it to integrate and to say whether the body stands or
// flies, and the physics-facing parts of the person (crouching, beaming,
// freezing, becoming physical) are handed to it.
//
// Implementations: the character proxy of the physics kit (the movement mode
// "normal"), the same proxy kept near a world spline (mode 0x45A78000), and
// the track locomotion (SplineLocoMotion, mode "spline"), which runs the body
// along a world instance's animation track without any physics.
//
// Order of use in one person update: UpdateMotion(dt), CheckSupport(dt); the
// state function's acceleration calls, SetVelocity, IncrVelChange, IsInAir,
// IsHitGround; CalcNewPosition(dt); then the ground ray, told that the body is
// physics-driven when GetMotionType() is kMotionPhysics. The person calls
// Destroy just before it deletes its locomotion.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/physics/kitmath.h"
#include "host/types.h"

class PersonSim;
class SplinePath;
class hkpRigidBody;
class hkpShape;
class hkpShapePhantom;

class LocoMotion : public HeapAllocated {
 public:
  static constexpr int kMotionPhysics = 0;
  static constexpr int kMotionTrack = 1;

  virtual ~LocoMotion() = default;

  // Releases what the locomotion holds outside itself.
  virtual void Destroy() {}
  // kMotionPhysics or kMotionTrack.
  virtual int GetMotionType() = 0;
  // Builds the physics objects anew; adds them to the world when inWorld.
  virtual void InitPhysical(int inWorld) = 0;
  // Sets or clears the person's kPsfPhysicalInternal, then
  // ProcessPhysicalStateChange.
  virtual void SetPhysicalInternal(int on) = 0;
  // Sets or clears the person's kPsfForcePhysical, then
  // ProcessPhysicalStateChange.
  virtual void ForcePhysicalInternal(int on) = 0;
  // Adds the physics objects to the world or removes them so that
  // kPsfInWorld matches the wanted state.
  virtual void ProcessPhysicalStateChange() = 0;
  // The dynamic body, or null.
  virtual hkpRigidBody* GetRigidBody() = 0;
  // The shape phantom of the character proxy, or null.
  virtual hkpShapePhantom* GetPhantomShape() = 0;
  // Switches between the standing and the crouched shape; 0 when refused.
  virtual int SetCrouch(int crouch) = 0;
  // The direction of travel.
  virtual V_t* GetDirection() = 0;
  // Moves the body to a point.
  virtual void SetPosition(V_t* pos) = 0;
  virtual V_t* GetVelocity() = 0;
  virtual void SetVelocity(V_t* vel) = 0;
  // Replaces the one-shot velocity change added at the next integration.
  virtual void SetVelChange(V_t* change) = 0;
  virtual void ClearVelocity() = 0;
  virtual void IncrVelocity(const V_t* add) = 0;
  virtual void IncrVelChange(const V_t* add) = 0;
  // Velocity for standing on the ground.
  virtual void CalcIdleAcc() = 0;
  // Velocity for hanging still (moves with the ground only).
  virtual void CalcClimbIdleAcc() = 0;
  // Velocity for walking with a wanted ground velocity.
  virtual void CalcMoveAcc(const V_t* move) = 0;
  // Velocity in flight, steering toward a wanted velocity (null: no steering).
  virtual void CalcAirAcc(const V_t* wanted) = 0;
  // At the start of the person's update: the simulated position and velocity
  // back into the person.
  virtual void UpdateMotion(float dt) = 0;
  // After the state function: hands the velocity to the simulation, or
  // integrates it.
  virtual void CalcNewPosition(float dt) = 0;
  // 1 when the body counts as airborne.
  virtual int IsInAir(float minTime, float minHeight) = 0;
  // 1 when the body counts as landed.
  virtual int IsHitGround() = 0;
  // Updates the time spent without support.
  virtual void CheckSupport(float dt) = 0;
  // Teleports the body; the person passes its feet raised by "proxyradius".
  virtual void Beam(V_t* pos) = 0;
  // Stops the simulated motion.
  virtual void Freeze() = 0;
  // Replaces the proxy's shape when it fits at pos: 1 done, 0 refused.
  virtual int SwapPhantomShape(hkpShape* shape, const hkVector4& pos) = 0;
  virtual void RotatePhantomShape(const hkRotation& rotation, const hkVector4& pos) = 0;
  // Turns the spline-constrained proxy's pull back onto its spline on or off;
  // the other locomotions have none.
  virtual void SetSplineCorrection(int) {}
  // Makes spline the spline-constrained proxy's current spline (fromStart:
  // its search begins at the spline's first key); the other locomotions
  // have none.
  virtual void SetLedgeSpline(SplinePath*, bool /*fromStart*/) {}
  // Debug drawing hooks.
  virtual void RenderShape() = 0;
  virtual void RenderDebug(float, float, float, float) = 0;
};

// The makers of the three locomotions. The track locomotion is always there;
// the two character-proxy ones need the physics kit's character proxy and are
// installed by the code that provides them (the person manager at start-up).
using LocoMotionMaker = LocoMotion* (*)(PersonSim* person);
using LocoMotionSplineMaker = LocoMotion* (*)(PersonSim* person, int splineId);
struct LocoMotionMakers {
  LocoMotionMaker proxy;              // "normal"
  LocoMotionSplineMaker splineProxy;  // 0x45A78000, with the create call's spline container id
};
void LocoMotion_SetMakers(const LocoMotionMakers& makers);
const LocoMotionMakers& LocoMotion_GetMakers();

// The locomotion the person's "mode" asks for: the character proxy for
// "normal", the track locomotion along the descriptor's "spline" instance for
// "spline", the spline-constrained proxy along splineContainerId for
// 0x45A78000 (which also sets kPsfTurnToAngle). Any other mode is reported and
// treated as "normal", so that a person never goes without locomotion because
// of a mistyped descriptor. Null when the maker needed is not installed
// (reported).
LocoMotion* LocoMotion_CreateForPerson(PersonSim* person, int splineContainerId);
