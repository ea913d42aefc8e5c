/*
 * Turns contacts on a container's body into one message to that container. Update attaches a
 * HavokListener once the body exists; during the physics step the listener passes contacts to
 * ContactAdded, which filters them by speed and by list and leaves the last match in mvPendingHit.
 * The next Update delivers it through Hit. HitByPerson applies the same speed limit and goes to
 * Hit directly, without waiting.
 */
#include "physics/collisionlistenercomponent.h"

#include <cmath>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"

static_assert(CollisionListenerComponent::kType == 0x4A002006u);

const ComponentStructDescEntry aCollisionListenerComponentStructDesc[5] = {
    ComponentField("objectlist", FieldList, offsetof(CollisionListenerComponentParams, objectlist)),
    ComponentField("minspeed", FieldFloat, offsetof(CollisionListenerComponentParams, minspeed)),
    ComponentField("message", FieldWord, offsetof(CollisionListenerComponentParams, message)),
    ComponentField("once", FieldWord, offsetof(CollisionListenerComponentParams, once)),
    ComponentField("physicaldynamic", FieldWord, offsetof(CollisionListenerComponentParams, physicaldynamic)),
};
static_assert(Halvoran::Crc32("objectlist").Value() == 0xCEE85D67u && Halvoran::Crc32("minspeed").Value() == 0xCB1804F4u);

CollisionListenerComponent::CollisionListenerComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// The component holds a reference on the body it listens to, so the body is
// still there to take the listener off, whichever component goes first.
CollisionListenerComponent::~CollisionListenerComponent() {
  if (mpBody != nullptr) {
    // The listener comes off while the body is still referenced, and is deleted only after the
    // body can no longer call it.
    if (mpListener != nullptr) mpBody->removeCollisionListener(mpListener);
    mpBody->removeReference();
    mpBody = nullptr;
  }
  delete mpListener;
  mpListener = nullptr;
}

void CollisionListenerComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void CollisionListenerComponent::Init() {
  ComponentContainer* c = GetOwner();
  Component* physical = c->GetComponentByType(PhysicalComponent::kType);
  // If neither component is present mpPhysical stays null, no listener is ever attached, and
  // HitByPerson is the one remaining way to a hit.
  if (physical == nullptr) physical = c->GetComponentByType(PhysicalDynamicComponent::kType);
  mpPhysical = static_cast<PhysicalBaseComponent*>(physical);
}

bool CollisionListenerComponent::Listed(u32 nameId, u32 layerNameId) const {
  const ComponentListHeader* list = mParams.objectlist.get();
  // Without a list nothing matches, so no contact is reported.
  if (list == nullptr) return false;
  for (u32 i = 0; i < list->count; ++i) {
    const u32 id = list->Word(i);
    if (id == nameId || id == layerNameId) return true;
  }
  return false;
}

void CollisionListenerComponent::Hit(const V_t* v) {
  // mnHit is the saved state, so a hit from before a save still counts against once after loading.
  if (mParams.once != 0u && mnHit != 0) return;
  GetOwner()->SendMsg(mParams.message, 0);
  mnHit = 1;
  if (v != nullptr) mvLastHit = *v;
}

void CollisionListenerComponent::HitByPerson(float speed, const V_t* v, int filterInfo) {
  // The sign of the speed does not matter: -3 passes a minimum of 2. Written as a negated test so
  // that a NaN is turned away as well.
  if (!(std::fabs(speed) >= mParams.minspeed)) return;
  const u32 layer =
      HavokPhysics::CollisionLayerToCrc32(HavokPhysics::GetCollisionFilterLayer(static_cast<unsigned>(filterInfo)));
  // A person brings no object name, so the layer id fills both places.
  if (!Listed(layer, layer)) return;
  Hit(v);
}

void CollisionListenerComponent::ContactAdded(const hkpWorldObject* other, const V_t& normal, float projectedVelocity,
                                              bool thisIsSecond) {
  if (!(std::fabs(projectedVelocity) >= mParams.minspeed)) return;
  const u32 name = static_cast<u32>(HavokPhysics::GetObjectName(other));
  const u32 layer = HavokPhysics::CollisionLayerToCrc32(
      HavokPhysics::GetCollisionFilterLayer(other->getCollidable()->getCollisionFilterInfo()));
  if (!Listed(name, layer)) return;
  // The sign is turned when this body is the second of the pair, so the stored vector is seen from
  // this body. Normal (0, 1, 0) at -4 gives (0, -4, 0) as first body and (0, 4, 0) as second.
  const float scale = thisIsSecond ? -projectedVelocity : projectedVelocity;
  mvPendingHit = V_t{normal.x * scale, normal.y * scale, normal.z * scale};
  // Further contacts before the next update overwrite the vector, which is why several in one step
  // give a single message.
  mnPending = 1;
  // Done at once rather than in Hit, so once does not hold it back.
  if (mParams.physicaldynamic != 0u) {
    if (auto* dynamic =
            static_cast<PhysicalDynamicComponent*>(GetOwner()->GetComponentByType(PhysicalDynamicComponent::kType)))
      dynamic->SetDynamic(1);
  }
}

void HavokListener::contactPointAddedCallback(hkpContactPointAddedEvent& event) {
  // The root collidable leads to the owning body even when the contact was on a child of a
  // compound shape.
  const hkpCollidable* a = event.m_bodyA != nullptr ? event.m_bodyA->getRootCollidable() : nullptr;
  const hkpCollidable* b = event.m_bodyB != nullptr ? event.m_bodyB->getRootCollidable() : nullptr;
  if (a == nullptr || b == nullptr) return;
  const hkpWorldObject* self = mpOwner->mpBody;
  const bool thisIsSecond = b->getOwner() == self;
  const hkpWorldObject* other = thisIsSecond ? a->getOwner() : b->getOwner();
  if (other == nullptr || other == self) return;
  mpOwner->ContactAdded(other, HavokPhysics::FromKitVector(event.m_contactPoint->getNormal()),
                        event.m_projectedVelocity, thisIsSecond);
}

void CollisionListenerComponent::Update(float dt) {
  Component::Update(dt);
  // The body may not exist yet at Init, so this is tried each update until it does. Once taken,
  // mpBody is kept until the destructor.
  if (mpBody == nullptr && mpPhysical != nullptr) {
    if (hkpRigidBody* body = mpPhysical->GetRigidBody()) {
      mpBody = body;
      mpBody->addReference();
      mpListener = new HavokListener(this);
      mpBody->addCollisionListener(mpListener);
    }
  }
  if (mnPending != 0) {
    Hit(&mvPendingHit);
    // Cleared even when once made Hit drop the contact, so it is not tried again.
    mnPending = 0;
  }
}

const void* CollisionListenerComponent::PersistenceLoad(const void* p) {
  mnHit = host::ReadBig<u32>(p) != 0 ? 1 : 0;
  return static_cast<const u8*>(p) + 4;
}

void* CollisionListenerComponent::PersistenceSave(void* p) {
  *static_cast<be_u32*>(p) = static_cast<u32>(mnHit);
  return static_cast<u8*>(p) + 4;
}

template class ComponentFactoryOf<CollisionListenerComponent>;
