// The hit volume of a weapon or a limb: a sphere, or a capsule along the
// object's local +Z axis, that follows its object while switched on, reports
// each body that begins to touch it once, and turns that touch into attack
// effects: the hit of the body's attack listeners, a push on a loose body, an
// impact sound from the body's surface, and damage to a person (more while
// the wielder performs an attack with a multiplier; a person that reflects
// melee damage hurts the wielder back).
//
// The person simulation makes a carried weapon's volume its own (SetOwner)
// and switches it on and off with the messages at the weapon-collision notes
// of the attack animation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "physics/narrowphaseoverlapphantom.h"

class PersonSim;

struct AttackPhantomComponentParams {
  be_u32 isactive;        // the volume is made by Init
  be_u32 startmessage;    // a further message that switches it on
  be_u32 stopmessage;     // a further message that switches it off
  be_u32 overlapmessage;  // parameter 0xE293906B: sent (recursively) in an update in which a body entered
  be_f32 damage;          // of each hit on a person
  be_f32 radius;
  be_f32 length;          // above 0: a capsule this long along local +Z; otherwise a sphere
  be_u32 attacktype;      // an attack-type name id
  be_u32 collisionlayer;  // a layer name id
};
static_assert(sizeof(AttackPhantomComponentParams) == 36);

extern const ComponentStructDescEntry aAttackPhantomComponentStructDesc[9];

// Serves every attack volume: applies a hit when a body enters one.
class AttackPhantomOverlapListener : public PhantomCollisionListener {
 public:
  static constexpr f32 kPushImpulse = 5.0f;
  static constexpr u32 kImpactSoundEvent = 0xCC490E68u;

  void collisionEnterCallback(const PhantomCollisionEvent& event) override;
  void collisionExitCallback(const PhantomCollisionEvent&) override {}
};

class AttackPhantomComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("attackphantom").Value();
  static constexpr ComponentParamBlock kParams{sizeof(AttackPhantomComponentParams),
                                               aAttackPhantomComponentStructDesc};
  // Messages of the person simulation: collision on and off.
  static constexpr u32 kMsgOn = 0x6A2720ECu;
  static constexpr u32 kMsgOff = 0xA7A73C35u;
  // Properties of the volume.
  static constexpr u32 kPropertyOwner = HitObjectsCollection::kPropertyOwner;
  static constexpr u32 kPropertyComponentContainer = HitObjectsCollection::kPropertyComponentContainer;
  static constexpr u32 kPropertyAttackType = Halvoran::Crc32("attacktype").Value();
  static constexpr u32 kPropertyPerson = Halvoran::Crc32("person").Value();

  AttackPhantomComponent(u32 name, ComponentContainer* owner, const void* params);
  ~AttackPhantomComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Message(u32 msg) override;
  // The volume follows the object, then the bodies that began to touch it
  // are hit.
  void Update(float dt) override;

  // The owner the volume's next creation records; kind 0: an object, 1: a
  // person wielding the weapon.
  void SetOwner(void* owner, int kind);
  // The wielder let go of the weapon (or is going): the weapon is its own
  // owner again, and a live volume stops striking for that person at once,
  // which may be freed or reused before the volume is made anew.
  void ForgetWielder(const PersonSim* person);
  void AttackPhantomCreate();
  void AttackPhantomDestroy();
  // One switching on of the volume (one swing) strikes each thing once,
  // however often it leaves and comes back while the blow lasts: true the
  // first time for a person (its container's id, person true) or for a world
  // object's body (its container's address as a number), which it then
  // records.
  bool FirstContactThisSwing(std::uintptr_t key, bool person);

  const AttackPhantomComponentParams& GetParams() const { return mParams; }
  NarrowPhaseOverlapPhantom* GetPhantom() const { return mpPhantom; }
  u32 GetAttackBits() const { return mnAttackBits; }
  void* GetOwnerObject() const { return mpOwnerObject; }
  int GetOwnerKind() const { return mnOwnerKind; }

  static AttackPhantomOverlapListener mAttackPhantomListener;

 private:
  AttackPhantomComponentParams mParams;
  u32 mnAttackBits = 0;
  NarrowPhaseOverlapPhantom* mpPhantom = nullptr;
  void* mpOwnerObject = nullptr;
  s32 mnOwnerKind = 0;
  // The persons and objects this volume has struck since it was switched on.
  struct Struck {
    std::uintptr_t key;
    bool person;
  };
  static constexpr int kMaxStruck = 8;
  Struck maStruck[kMaxStruck]{};
  s32 mnStruck = 0;
};

using AttackPhantomComponentFactory = ComponentFactoryOf<AttackPhantomComponent>;
