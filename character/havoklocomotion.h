// Character-proxy locomotion: the locomotion of every person whose movement
// mode is "normal". The body is a character proxy of the physics kit (a
// capsule or sphere phantom swept through the world each integration) or,
// when the descriptor sets "rigidbody", a dynamic rigid body held upright by
// a huge inertia. It turns the person state's wanted velocities into proxy
// velocities and reads the simulated position back into the person (feet:
// the physics position lowered by "proxyradius").
//
// Non-player proxies integrate every fourth update only, with the time of the
// four, at a random phase; their displayed position glides there over the
// updates between (1/4, 1/3, 1/2 and the whole of the remaining gap).
//
// States: built out of the world (phantom or body, no proxy) and in the world
// (phantom and proxy, or body, added); kPsfInWorld tells which. The proxy and
// its interaction listener exist only in the world.
#pragma once

#include "character/locomotion.h"
#include "character/personproxylisteners.h"
#include "core/snipmath.h"
#include "host/physics/world.h"

class HavokLocoMotion : public LocoMotion {
 public:
  // Updates skipped between integrations of a non-player proxy.
  static constexpr s32 kNonPlayerSkipFrames = 3;
  // A shape swap is refused when the new shape would sink deeper than this.
  static constexpr f32 kMaxSwapPenetration = 0.15f;
  static constexpr u32 kLayerPlayer = 20;
  static constexpr u32 kLayerAi = 21;
  static constexpr u32 kPropertyPerson = Halvoran::Crc32("person").Value();

  explicit HavokLocoMotion(PersonSim* person);
  ~HavokLocoMotion() override;

  int GetMotionType() override { return kMotionPhysics; }
  void InitPhysical(int inWorld) override;
  void SetPhysicalInternal(int on) override;
  void ForcePhysicalInternal(int on) override;
  void ProcessPhysicalStateChange() override;
  hkpRigidBody* GetRigidBody() override { return mpRigidBody; }
  hkpShapePhantom* GetPhantomShape() override { return mpPhantom; }
  int SetCrouch(int crouch) override;
  V_t* GetDirection() override;
  void SetPosition(V_t* pos) override;
  V_t* GetVelocity() override { return &mvLocoVel; }
  void SetVelocity(V_t* vel) override { mvLocoVel = *vel; }
  void SetVelChange(V_t* change) override { mvLocoVelChange = *change; }
  void ClearVelocity() override { mvLocoVel = V_t{0, 0, 0}; }
  void IncrVelocity(const V_t* add) override;
  void IncrVelChange(const V_t* add) override;
  void CalcIdleAcc() override;
  void CalcClimbIdleAcc() override;
  void CalcMoveAcc(const V_t* move) override;
  void CalcAirAcc(const V_t* wanted) override;
  void UpdateMotion(float dt) override;
  void CalcNewPosition(float dt) override;
  int IsInAir(float minTime, float minHeight) override;
  int IsHitGround() override;
  void CheckSupport(float dt) override;
  void Beam(V_t* pos) override;
  void Freeze() override;
  int SwapPhantomShape(hkpShape* shape, const hkVector4& pos) override;
  void RotatePhantomShape(const hkRotation& rotation, const hkVector4& pos) override;
  void RenderShape() override {}
  void RenderDebug(float, float, float, float) override {}

  // Whether the proxy stands on walkable support (with a proxy only).
  bool IsSupported();
  PersonProxy* GetProxy() const { return mpProxy; }
  PersonProxyInteractionListener* GetInteractionListener() const { return mpInteractionListener; }

  PersonSim* mpPerson;
  V_t mvLocoVel{};
  V_t mvLocoVelChange{};
  s32 mnSkipFrames;
  f32 mfUnsupportedTime = 0;
  hkpRigidBody* mpRigidBody = nullptr;
  PersonCollisionListener* mpCollisionListener = nullptr;
  hkpCachingShapePhantom* mpPhantom = nullptr;
  PersonProxy* mpProxy = nullptr;
  PersonProxyInteractionListener* mpInteractionListener = nullptr;

 protected:
  f32 Radius() const;
  // The shape for standing (capsule when "proxylength" > 0) or crouching.
  hkpShape* MakeShape(bool crouch) const;
  // The shape the body is built with.
  virtual hkpShape* MakeInitialShape() const { return MakeShape(false); }
  virtual u32 FilterWord() const;
  // Whether the person asks to be in the world.
  virtual bool WantsPhysical() const;
  void SetProperties(hkpWorldObject* object) const;
  // The proxy and what lives exactly as long as it.
  virtual void CreateProxy();
  virtual void ReleaseProxy();
  void Release();
  // The person position raised to the shape's origin.
  hkVector4 PhysicsPosition() const;

 private:
  V_t mvDirection{};
};

// The maker that the person code installs for the movement mode "normal".
LocoMotion* CreateHavokLocoMotion(PersonSim* person);
