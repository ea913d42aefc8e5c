// A seeker fume: a homing projectile. A small dynamic sphere, pushed each
// physics step by its action, wobbles as it flies, locks on to the hottest
// heat trigger in front of its owner, drops a trail of box phantoms that hurt
// the persons they overlap, and ends by exploding on a person, fading at its
// limit (range or lifetime) or dying in a heat source. The manager
// (components/seekerfumemgr.h) updates the live fumes and deletes the dead
// ones that no emitter holds any more.
//
// States: flying (no flags) -> exploded (4) or faded (0x10), both also shut
// down (2), or shut down alone -> dead (1) once its visual and trail objects
// are dead -> deleted by the manager with no holder left. A cutscene that
// disables weapons makes a fume dead at once.
#pragma once

#include <vector>

#include "core/heapvector.h"
#include "components/seekerfumedesc.h"
#include "core/snipmath.h"
#include "host/physics/action.h"
#include "host/physics/phantom.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class ComponentContainer;
class PersonSim;
class SeekerFume;
class TriggerComponent;
class TriggerListener;
class hkpAabbPhantom;
class hkpRigidBody;

// Steers the fume's body: each step adds the acceleration the fume chose and
// keeps the body below its top speed. Never copied.
class SeekerFumeAction : public hkpUnaryAction {
 public:
  SeekerFumeAction(hkpRigidBody* body, float topSpeed);
  void applyAction(const hkStepInfo& stepInfo) override;
  hkpAction* clone(const hkArray<hkpEntity*>&, const hkArray<hkpPhantom*>&) const override { return nullptr; }

  V_t mvAcceleration{0, 0, 0};
  f32 mvTopSpeed;
};

// Hears the persons the trail boxes begin and stop overlapping.
class SeekerFumeListener : public hkpPhantomOverlapListener {
 public:
  explicit SeekerFumeListener(SeekerFume* fume) : mpFume(fume) {}
  void collidableAddedCallback(const hkpCollidableAddedEvent& event) override;
  void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override;

  SeekerFume* mpFume;
  s32 mnTouched = 0;
};

class SeekerFume : public TalmyrObject {
 public:
  static constexpr u32 kFlagDead = 0x1;
  static constexpr u32 kFlagShutDown = 0x2;
  static constexpr u32 kFlagExploded = 0x4;
  static constexpr u32 kFlagFaded = 0x10;

  // The body's collision layers: projectiles; the trail boxes: temptation.
  static constexpr u32 kBodyFilter = 19;
  static constexpr u32 kTrailBoxFilter = 26;
  // The heat search hears "heat" triggers of the "enemies" side.
  static constexpr u32 kHeatSearchFilter = 0x08000004u;
  static constexpr f32 kWorldGravity = 9.81f;
  // A target nearer than this (0.4 squared) with heat above 1 swallows the fume.
  static constexpr f32 kBurnDistanceSq = 0.16f;
  static constexpr u32 kMsgFade = 0x4A55EDA0u;

  struct Contact {
    PersonSim* person;
    s16 overlaps;  // trail boxes overlapping the person now
    s16 touched;   // the body touched the person in this damage period
    f32 timer;     // seconds to the next hit
  };
  struct TrailBox {
    hkpAabbPhantom* phantom;
    s32 inWorld;
    f32 age;
  };

  // Builds the fume at matrix and launches it along direction (a unit
  // vector) at the descriptor's speed; it adds itself to the manager. The
  // manager must exist: use SeekerFume::Launch, which checks.
  SeekerFume(const Mtx_t* matrix, const V_t* direction, const SeekerFumeDesc* desc, PersonSim* owner);
  ~SeekerFume() override;
  // A new fume, or null (with a message) when there is no manager or no memory.
  static SeekerFume* Launch(const Mtx_t* matrix, const V_t* direction, const SeekerFumeDesc* desc, PersonSim* owner);

  void Release(const V_t* direction);
  void Update(float dt);
  void CalcMtx();
  void ShutDown(int silent);
  // Its emitter lets it go for good (a kill, a reset, the emitter going): it
  // is dead at once, its trail boxes leave the world, and it forgets its
  // tuning, which is the emitter's record.
  void Abandon();
  int IsDead() const { return (mnFlags & kFlagDead) != 0 ? 1 : 0; }
  void Render() {}

  // A person's character proxy touched the body (kind 1): 1 when the person
  // does not count for this fume, else 0 (and it is hit, at most once a
  // damage period).
  int HitPerson(PersonSim* person, int kind);
  static void HeatListenerCBEnter(TriggerComponent* trigger, void* fume);
  static void HeatListenerCBExit(TriggerComponent* trigger, void* fume);

  // Where the heat cone is measured from and which way it faces: the
  // owner's position and forward axis, or for a fume without an owner its
  // launch point and launch direction.
  V_t ConeOrigin() const;
  V_t ConeForward() const;

  u32 mnFlags = 0;
  s32 mnHolders = 0;
  s32 mnBoxCount = 0;
  bool mbManaged = false;  // listed by the fume manager, which updates and frees it
  s32 mnRelockRequest = 0;
  f32 mvLockCos = 0.0f;
  f32 mvWobbleClock = 0.0f;
  f32 mvAge = 0.0f;
  f32 mvTargetDistance = 0.0f;
  Mtx_t mMtx{};
  V_t mvVelocity{0, 0, 0};
  V_t mvStart{0, 0, 0};
  V_t mvLaunchDirection{0, 0, 1};
  hkpRigidBody* mpBody = nullptr;
  SeekerFumeAction* mpAction = nullptr;
  ComponentContainer* mpTrailObject = nullptr;
  TriggerListener* mpHeatSearch = nullptr;
  SeekerFumeListener* mpBoxListener = nullptr;
  TriggerComponent* mpTarget = nullptr;
  ComponentContainer* mpVisualObject = nullptr;
  PersonSim* mpOwner = nullptr;
  const SeekerFumeDesc* mpDesc = nullptr;
  HeapVector<Contact> mContacts;
  f32 mvNextBoxTime = 0.0f;
  s32 mnNextBoxSlot = 0;
  HeapVector<TrailBox> mBoxes;

 private:
  friend class SeekerFumeListener;
  void Explode();
  bool PersonCounts(const PersonSim* person) const;
  void AddCollidablePerson(PersonSim* person, int kind);
  void Hit(PersonSim* person);
  void UpdateContacts(float dt);
  void UpdateTrail(float dt);
  void Steer(float dt);
  void StartHeatSearch();
  void DropTrailBox();
  void RemoveBox(TrailBox& box);
  hkAabb BoxAround(const V_t& at) const;
};

// The hook the person proxy calls when a person touches a fume's body: fume
// is the arena offset the body's "seekerfume" property holds.
int SeekerFume_HitPerson(u32 fume, PersonSim* person, int kind);
