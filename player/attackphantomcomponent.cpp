/*
 * Turns contacts of a moving volume into attack effects. While the volume exists, Update moves it
 * to its object's world matrix and refreshes its overlaps, and a body that enters reaches the one
 * listener shared by all volumes. That listener knows a volume only by the properties stored on
 * its phantom (attack bits, container, wielder), so these have to agree with the component. They
 * are written at creation: SetOwner changes only the next volume, while ForgetWielder also
 * corrects a live one. One contact runs in order through the repeat test, the body's listeners,
 * the push, the sound and the damage.
 */
#include "player/attackphantomcomponent.h"

#include <cmath>
#include <cstdint>

#include "character/attackdefinition.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "host/arena.h"
#include "host/physics/collidable.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "physics/havokphysics.h"
#include "physics/materialpropertiescomponent.h"
#include "physics/physicalbasecomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "player/attacklistenercomponent.h"
#include "sound/soundmgr.h"

// Pins the hash of the type name to this id, so a change to the string or to the hash fails the
// build instead of giving the component another type.
static_assert(AttackPhantomComponent::kType == 0x961699B1u);

template class ComponentFactoryOf<AttackPhantomComponent>;

// Shared by every volume, so it keeps nothing about a swing itself; the struck list lives in the
// component.
AttackPhantomOverlapListener AttackPhantomComponent::mAttackPhantomListener;

// The member name is also the text handed to ComponentField, so renaming a member of the parameter
// struct changes its schema entry too.
#define APC_FIELD(name, kind) ComponentField(#name, kind, offsetof(AttackPhantomComponentParams, name))
const ComponentStructDescEntry aAttackPhantomComponentStructDesc[9] = {
    APC_FIELD(isactive, FieldWord),
    APC_FIELD(startmessage, FieldWord),
    APC_FIELD(stopmessage, FieldWord),
    ComponentStructDescEntry{0xE293906Bu, FieldWord, offsetof(AttackPhantomComponentParams, overlapmessage), 0,
                             nullptr, 0},
    APC_FIELD(damage, FieldFloat),
    APC_FIELD(radius, FieldFloat),
    APC_FIELD(length, FieldFloat),
    APC_FIELD(attacktype, FieldWord),
    APC_FIELD(collisionlayer, FieldWord),
};
#undef APC_FIELD

namespace {

constexpr int kMaxListeners = 5;

V_t Normalised(V_t v) {
  V_Norm(&v);
  return v;
}

// Object pointers are stored in properties as arena offsets. The cast is unchecked: T must be the
// type that was stored under the key. Callers take null to mean that there is no such object.
template <class T>
T* PropertyObject(const hkpWorldObject* object, u32 key) {
  return static_cast<T*>(host::Arena_FromOffset(HavokPhysics::GetObjectProperty(object, key)));
}

// The body's attack listeners hear the hit, the last of the first five first.
void HitListeners(ComponentContainer* c, int bits) {
  // The listeners are gathered before any is hit, so a message sent by a hit cannot disturb the
  // walk over the components. With seven listeners the first five are kept and hit in the order 5,
  // 4, 3, 2, 1; the last two hear nothing.
  AttackListenerComponent* found[kMaxListeners];
  int n = 0;
  for (u32 i = 0; i < c->GetNumComponents() && n < kMaxListeners; ++i) {
    Component* component = c->GetComponent(i);
    if (component->GetType() == AttackListenerComponent::kType) {
      found[n++] = static_cast<AttackListenerComponent*>(component);
    }
  }
  while (n > 0) found[--n]->Hit(bits);
}

}  // namespace

void AttackPhantomOverlapListener::collisionEnterCallback(const PhantomCollisionEvent& event) {
  const hkpWorldObject* phantom = event.m_phantom->getOwner();
  const hkpWorldObject* other = event.m_other->getOwner();
  if (other == nullptr) return;
  // The bits were fixed when the volume was made, so they are read from the phantom and need no
  // search for its component.
  const int bits = static_cast<int>(HavokPhysics::GetObjectProperty(phantom, AttackPhantomComponent::kPropertyAttackType));
  const auto* shape = static_cast<const hkpShapePhantom*>(phantom);
  // For a capsule this is the end at the object's origin, not the middle, because the shape runs
  // from 0 to its length along local Z. The push and the damage direction are measured from here,
  // and the sound and the hit particle get the same point.
  const V_t at = HavokPhysics::FromKitVector(shape->getTransform().m_translation);

  auto* weapon = PropertyObject<ComponentContainer>(phantom, AttackPhantomComponent::kPropertyComponentContainer);
  PersonSim* victim = PropertyObject<PersonSim>(other, AttackPhantomComponent::kPropertyPerson);
  // A person or an object may leave the volume and come back while the blow
  // lasts (the victim reels, the wielder lunges on): the whole blow (its
  // listeners, push, sound and hurt) comes once.
  if (weapon != nullptr) {
    // A person is known by its container's id; a world object by its
    // container's address, which is only compared, never followed (objects
    // made while the game runs share the id 0).
    PhysicalBaseComponent* physical = HavokPhysics::GetObjectComponent(other);
    // A person without a container has no id to be known by and falls back to the world object's
    // key. If that is missing too, the loop below is skipped and the contact is not filtered.
    const bool person = victim != nullptr && victim->mpContainer != nullptr;
    const ComponentContainer* object = physical != nullptr ? physical->GetOwner() : nullptr;
    const std::uintptr_t key = person ? victim->mpContainer->mvId : reinterpret_cast<std::uintptr_t>(object);
    // A container may hold several attack volumes, each with its own struck list, so the one that
    // made this phantom is looked up. Two volumes of one weapon can therefore each strike the same
    // victim once.
    for (u32 i = 0; (person || object != nullptr) && i < weapon->GetNumComponents(); ++i) {
      Component* component = weapon->GetComponent(i);
      if (component->GetType() != AttackPhantomComponent::kType) continue;
      auto* volume = static_cast<AttackPhantomComponent*>(component);
      if (static_cast<const hkpWorldObject*>(volume->GetPhantom()) != phantom) continue;
      if (!volume->FirstContactThisSwing(key, person)) return;
      break;
    }
  }

  // Listeners and a push, for a body of a world object.
  if (PhysicalBaseComponent* physical = HavokPhysics::GetObjectComponent(other)) {
    HitListeners(physical->GetOwner(), bits);
    if (hkpRigidBody* body = hkpGetRigidBody(event.m_other)) {
      const hkpMotion::MotionType type = body->getMotionType();
      // Fixed and keyframed bodies do not respond to impulses, so they get no push.
      if (type != hkpMotion::MOTION_FIXED && type != hkpMotion::MOTION_KEYFRAMED) {
        const V_t centre = HavokPhysics::FromKitVector(body->getPosition());
        // The direction has unit length, so the push is equally strong at any distance. A body 3
        // along x and 4 along y from the volume gives (0.6, 0.8, 0) and an impulse of (3, 4, 0).
        const V_t push = Normalised({centre.x - at.x, centre.y - at.y, centre.z - at.z});
        // Woken first, since a deactivated body is not simulated.
        body->activate();
        body->applyPointImpulse(HavokPhysics::ToKitVector({push.x * kPushImpulse, push.y * kPushImpulse,
                                                           push.z * kPushImpulse}),
                                body->getPosition());
      }
    }
  }

  // The impact sound of the weapon's material on the body's surface.
  if (weapon != nullptr) {
    auto* material = static_cast<MaterialPropertiesComponent*>(weapon->GetComponentByType(MaterialPropertiesComponent::kType));
    const SurfacePropertiesComponent* surface = HavokPhysics::GetObjectSurfaceComponent(other);
    if (material != nullptr && surface != nullptr) {
      // The weapon's material is asked for its impact sound on the material id of the struck
      // surface; 0 means that this pair has none.
      const int sound = material->GetMaterialAttribute(static_cast<int>(surface->Record().materialId.get()),
                                                       static_cast<int>(kImpactSoundEvent), 1.0f);
      if (sound != 0) {
        Halvoran::Sound::SoundMgr::Instance()->Play(Halvoran::Crc32::FromValue(static_cast<u32>(sound)),
                                                    Halvoran::Math::Vector3(at));
      }
    }
  }

  // Damage to a person.
  f32 damage = 0.0f;
  if (weapon != nullptr) {
    if (auto* first = static_cast<AttackPhantomComponent*>(weapon->GetComponentByType(AttackPhantomComponent::kType))) {
      damage = first->GetParams().damage;
    }
  }
  // Read again: a listener may have ended the person meanwhile.
  victim = PropertyObject<PersonSim>(other, AttackPhantomComponent::kPropertyPerson);
  if (victim == nullptr) return;
  const V_t dir = Normalised({victim->mvPos.x - at.x, victim->mvPos.y - at.y, victim->mvPos.z - at.z});
  // The person property is set only on a volume made for a wielder. Null therefore means a volume
  // that strikes on its own account: its damage is not multiplied and no groups are compared.
  PersonSim* wielder = PropertyObject<PersonSim>(phantom, AttackPhantomComponent::kPropertyPerson);
  bool allowed = true;
  if (wielder != nullptr) {
    // A wielder between attacks deals the weapon's damage unchanged.
    if (const auto* attack = dynamic_cast<const AttackDefinition*>(wielder->mpAttackDef)) {
      damage *= attack->DamageMultiplier();
    }
    // The wielder's melee mask must share a bit with the victim's trigger group: mask 6 reaches
    // group 2 but not group 1. If either descriptor is missing, the hit is refused.
    allowed = wielder->mpDesc != nullptr && victim->mpDesc != nullptr &&
              (wielder->mpDesc->meleeAffectedGroup.get() & victim->mpDesc->triggerGroup.get()) != 0u;
  }
  // The victim's flags use the same bits as the attack types. An attack type that converted to 0
  // matches no flag, so such a volume hurts nobody here.
  if (allowed && victim->mpDesc != nullptr && (victim->mpDesc->attackableflags.get() & static_cast<u32>(bits)) != 0u) {
    victim->CreateHitParticle(&at);
    victim->HitByAttack(damage, bits, &dir);
  }
  // Reflection does not depend on the tests above: the wielder can be hurt by a victim that took
  // no damage. The amount includes the attack's multiplier, and the direction is reversed.
  if (wielder != nullptr && victim->mpDesc != nullptr && victim->mpDesc->ismeleereflectdamage.get() != 0) {
    const V_t back{-dir.x, -dir.y, -dir.z};
    wielder->HitByAttack(damage, bits, &back);
  }
}

AttackPhantomComponent::AttackPhantomComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

// The phantom is registered with the world and refers to the container, so it may not outlive the
// component.
AttackPhantomComponent::~AttackPhantomComponent() { AttackPhantomDestroy(); }

void AttackPhantomComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// An owner given by SetOwner before Init is kept; otherwise the container becomes the owner. The
// attack bits must be converted before the volume is made, because creation copies them onto the
// phantom.
void AttackPhantomComponent::Init() {
  if (mpOwnerObject == nullptr) mpOwnerObject = GetOwner();
  mnAttackBits = static_cast<u32>(AttackListenerComponent::ConvertCRCtoAttackType(static_cast<int>(mParams.attacktype.get())));
  if (mParams.isactive != 0u) AttackPhantomCreate();
}

// The fixed messages and the configured ones act alike. A second "on" while the volume exists is
// ignored and does not clear the struck list, so a new swing begins only after an "off".
void AttackPhantomComponent::Message(u32 msg) {
  if (msg == kMsgOn || msg == mParams.startmessage) {
    AttackPhantomCreate();
  } else if (msg == kMsgOff || msg == mParams.stopmessage) {
    AttackPhantomDestroy();
  }
}

// With a kind other than 0 the owner must point to a PersonSim: creation stores it as the person
// property, and the listener casts it back to that type.
void AttackPhantomComponent::SetOwner(void* owner, int kind) {
  mpOwnerObject = owner;
  mnOwnerKind = kind;
}

// A call for anyone but the present wielder is ignored, so a former wielder cannot take the weapon
// from the next one. Removing the person property is what makes the listener see no wielder from
// then on.
void AttackPhantomComponent::ForgetWielder(const PersonSim* person) {
  if (mnOwnerKind == 0 || mpOwnerObject != person) return;
  mpOwnerObject = GetOwner();
  mnOwnerKind = 0;
  if (mpPhantom == nullptr) return;
  HavokPhysics::SetObjectProperty(mpPhantom, kPropertyOwner, mpOwnerObject);
  if (mpPhantom->hasProperty(kPropertyPerson)) mpPhantom->removeProperty(kPropertyPerson);
}

void AttackPhantomComponent::AttackPhantomCreate() {
  hkpWorld* world = HavokPhysics::GetWorld();
  if (mpPhantom != nullptr || world == nullptr) return;
  const f32 radius = mParams.radius;
  const f32 length = mParams.length;
  // The radius extends past both ends of the capsule: length 1.0 and radius 0.2 cover local Z from
  // -0.2 to 1.2.
  hkpShape* shape = length > 0.0f ? static_cast<hkpShape*>(new hkpCapsuleShape(hkVector4(0, 0, 0), hkVector4(0, 0, length), radius))
                                  : static_cast<hkpShape*>(new hkpSphereShape(radius));
  const unsigned layer = HavokPhysics::Crc32ToCollisionLayer(mParams.collisionlayer.get());
  // Provisionally at the world's origin with the object's rotation: the
  // first update places it before any query.
  const Mtx_t& m = GetOwner()->mWorld;
  // The world matrix may carry scale, but the transform's rotation needs unit axes, so each axis
  // is normalised on the way.
  hkTransform at;
  at.setIdentity();
  for (int j = 0; j < 3; ++j) {
    V_t axis{m.m[j][0], m.m[j][1], m.m[j][2]};
    V_Norm(&axis);
    at.m_rotation.m_col[j].set(axis.x, axis.y, axis.z);
  }
  // A new volume is a new swing, in which everything may be struck again.
  mnStruck = 0;
  mpPhantom = new NarrowPhaseOverlapPhantom(shape, at, HavokPhysics::GetCollisionFilter(layer, 0), &mAttackPhantomListener);
  // The phantom holds its own reference to the shape; this drops the one from creation, so the
  // shape goes when the phantom does.
  shape->removeReference();
  world->addPhantom(mpPhantom);
  HavokPhysics::SetObjectProperty(mpPhantom, kPropertyOwner, mpOwnerObject);
  HavokPhysics::SetObjectProperty(mpPhantom, kPropertyComponentContainer, GetOwner());
  // Stored as a plain integer, unlike the object references around it, which is why the listener
  // reads it without PropertyObject.
  mpPhantom->addProperty(kPropertyAttackType, hkpPropertyValue::fromInt(static_cast<int>(mnAttackBits)));
  if (mnOwnerKind != 0) HavokPhysics::SetObjectProperty(mpPhantom, kPropertyPerson, mpOwnerObject);
}

// The key is compared together with its kind, because a person's id and an object's address could
// be the same number.
bool AttackPhantomComponent::FirstContactThisSwing(std::uintptr_t key, bool person) {
  for (int i = 0; i < mnStruck; ++i) {
    if (maStruck[i].key == key && maStruck[i].person == person) return false;
  }
  // A full list forgets the oldest: a swing through a crowd still hurts each.
  if (mnStruck == kMaxStruck) {
    for (int i = 1; i < kMaxStruck; ++i) maStruck[i - 1] = maStruck[i];
    --mnStruck;
  }
  maStruck[mnStruck++] = Struck{key, person};
  return true;
}

// Does nothing without a volume, so repeated "off" messages and the destructor may all call it.
// The phantom leaves the world before the component gives up its reference.
void AttackPhantomComponent::AttackPhantomDestroy() {
  if (mpPhantom == nullptr) return;
  if (hkpWorld* world = mpPhantom->getWorld()) world->removePhantom(mpPhantom);
  mpPhantom->removeReference();
  mpPhantom = nullptr;
}

void AttackPhantomComponent::Update(float dt) {
  Component::Update(dt);
  if (mpPhantom == nullptr) return;
  const Mtx_t& m = GetOwner()->mWorld;
  const hkVector4 position(m.m[3][0], m.m[3][1], m.m[3][2], 0);
  // Rotation makes no difference to a sphere, so only a capsule needs the full transform.
  if (mParams.length > 0.0f) {
    hkTransform at;
    for (int j = 0; j < 3; ++j) {
      V_t axis{m.m[j][0], m.m[j][1], m.m[j][2]};
      V_Norm(&axis);
      at.m_rotation.m_col[j].set(axis.x, axis.y, axis.z);
    }
    at.m_translation = position;
    mpPhantom->setTransform(at);
  } else {
    mpPhantom->setPosition(position);
  }
  // A hit's messages may switch the volume off: it stays alive until the
  // refresh is over.
  NarrowPhaseOverlapPhantom* phantom = mpPhantom;
  phantom->addReference();
  // The local pointer is used from here on, because a hit may have cleared mpPhantom. The message
  // below goes out once per update however many bodies entered. The count comes from the refresh,
  // not from the listener, so a body that returns during a swing brings the message without being
  // struck again.
  const int entered = phantom->refreshNarrowPhaseCollisions();
  phantom->removeReference();
  if (entered != 0 && mParams.overlapmessage != 0u) GetOwner()->SendMsg(mParams.overlapmessage, 1);
}
