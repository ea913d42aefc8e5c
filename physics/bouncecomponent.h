// The bounce component: throws its object along a ballistic arc (gravity 9.8)
// to a point at a fixed offset from where it starts, through an apex at a
// given height above the start, and sends a message on landing. It writes its
// container's world position every frame of the flight and holds the object
// at the landing point until its stop message, which leaves the object where
// it is.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The parameter block: 32 bytes.
struct BounceComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_u32 bouncedonemessage;  // sent on landing, 0 for none
  be_f32 targetpos[3];       // the landing point's offset from the start
  be_f32 archeight;          // the apex's height above the start
};
static_assert(sizeof(BounceComponentParams) == 32 && offsetof(BounceComponentParams, archeight) == 28);

extern const ComponentStructDescEntry aBounceComponentStructDesc[6];

class BounceComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("bounce").Value();
  static constexpr ComponentParamBlock kParams{sizeof(BounceComponentParams), aBounceComponentStructDesc};
  static constexpr f32 kGravity = 9.8f;
  static constexpr u32 FLAG_FLYING = 0x1;
  static constexpr u32 FLAG_LANDED = 0x2;  // the landing message went out

  BounceComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // A flight from the container's current position. An arc with no real
  // flight time (the landing point above the apex, a negative height, or no
  // height and no drop) lands at once: T is 0 and the next update puts the
  // object on the landing point.
  void Start();
  bool IsFlying() const { return (mvFlags & FLAG_FLYING) != 0; }

  BounceComponentParams mParams;
  f32 mvU = 0.0f;        // initial upward speed
  f32 mvT = 0.0f;        // flight time
  f32 mvElapsed = 0.0f;
  V_t mvVelocity{0, 0, 0};  // horizontal; y always 0
  V_t mvStart{0, 0, 0};
  u32 mvFlags = 0;

 private:
  void StartFlying();
  // Ends a flight where the object is.
  void StopFlying();
};

using BounceComponentFactory = ComponentFactoryOf<BounceComponent, 20>;
