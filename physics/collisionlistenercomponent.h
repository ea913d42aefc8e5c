// The collision listener component: sends its container a message when the
// container's physics body is struck hard enough by a body of a listed
// collision layer or name, and can turn the struck body dynamic at that
// moment (a crate that tumbles when hit, a pane that reports a hit). Contacts
// are recorded inside the physics step by a contact listener on the body;
// the message goes out from the component's next update, at most once a
// frame. Persons walking into the body report through HitByPerson.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/physics/rigidbody.h"

class CollisionListenerComponent;
class PhysicalBaseComponent;

// The parameter block: 20 bytes.
struct CollisionListenerComponentParams {
  be_ref<ComponentListHeader> objectlist;  // collision-layer name ids and object name ids
  be_f32 minspeed;                         // of the contact, along its normal
  be_u32 message;                          // sent on a hit
  be_u32 once;                             // after the first hit, no further message
  be_u32 physicaldynamic;                  // a contact makes the container's dynamic body dynamic
};
static_assert(sizeof(CollisionListenerComponentParams) == 20);

extern const ComponentStructDescEntry aCollisionListenerComponentStructDesc[5];

// The contact listener on the body: records matching contacts for its owner.
class HavokListener : public hkpCollisionListener {
 public:
  explicit HavokListener(CollisionListenerComponent* owner) : mpOwner(owner) {}
  ~HavokListener() override = default;
  void contactPointAddedCallback(hkpContactPointAddedEvent& event) override;

  CollisionListenerComponent* mpOwner;
};

class CollisionListenerComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("collisionlistener").Value();
  static constexpr ComponentParamBlock kParams{sizeof(CollisionListenerComponentParams), aCollisionListenerComponentStructDesc};

  CollisionListenerComponent(u32 name, ComponentContainer* owner, const void* params);
  // Takes the listener off the body and deletes it.
  ~CollisionListenerComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override { mnHit = 0; }

  // A person's contact: only collision layers are compared. v may be null.
  void HitByPerson(float speed, const V_t* v, int filterInfo);
  // A contact of the body with another object (from the listener).
  void ContactAdded(const hkpWorldObject* other, const V_t& normal, float projectedVelocity, bool thisIsSecond);
  // Whether the list holds either id.
  bool Listed(u32 nameId, u32 layerNameId) const;

  HavokListener* mpListener = nullptr;
  hkpEntity* mpBody = nullptr;
  PhysicalBaseComponent* mpPhysical = nullptr;
  s8 mnHit = 0;
  s8 mnPending = 0;
  V_t mvLastHit{0, 0, 0};
  V_t mvPendingHit{0, 0, 0};
  CollisionListenerComponentParams mParams;

 private:
  // The hit message, unless once has had its hit.
  void Hit(const V_t* v);
};

using CollisionListenerComponentFactory = ComponentFactoryOf<CollisionListenerComponent>;
