/*
 * Sets off a short blast around its container. Explode opens a time window, turns the container's
 * trigger on, queries the physics world once for bodies within the trigger's radius and looks for
 * ground below to mark. The query feeds DynamicPusherCollector, which passes each object it finds
 * to HitObject for the health hook and the push. Damage and push share FallOff, and Update closes
 * the window by clearing mnExploding and turning the trigger off. Init must have found the
 * trigger, or Explode does nothing.
 */
#include "physics/explosioncomponent.h"

#include <cmath>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "physics/physicalbasecomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/triggercomponent.h"
#include "physics/triggermgr.h"

static_assert(ExplosionComponent::kType == 0x7197611Cu && ExplosionComponent::kHealthType == 0xCEDA2313u);
static_assert(ExplosionComponent::kPropertyGrenade == 0x6AE0E3B1u &&
              ExplosionComponent::kPropertySeekerFume == 0x836D8BD9u);

#define EXC_FIELD(name, kind) ComponentField(#name, kind, offsetof(ExplosionComponentParams, name))
const ComponentStructDescEntry aExplosionComponentStructDesc[6] = {
    EXC_FIELD(isactive, FieldWord), EXC_FIELD(ispushing, FieldWord),     EXC_FIELD(startmessage, FieldWord),
    EXC_FIELD(damage, FieldFloat),  EXC_FIELD(falloffradius, FieldFloat), EXC_FIELD(decaltexture, FieldWord),
};
#undef EXC_FIELD
static_assert(Halvoran::Crc32("isactive").Value() == 0x8DDAF3EEu && Halvoran::Crc32("ispushing").Value() == 0xACDFFEF5u &&
              Halvoran::Crc32("falloffradius").Value() == 0x7406D208u &&
              Halvoran::Crc32("decaltexture").Value() == 0x9884E60Eu);

// Both hooks may stay null: health and decals are then skipped while the push still works.
ExplosionComponent::HealthHook ExplosionComponent::spHealthHook = nullptr;
ExplosionComponent::DecalHook ExplosionComponent::spDecalHook = nullptr;

ExplosionComponent::ExplosionComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void ExplosionComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void ExplosionComponent::Init() {
  mpTrigger = GetOwner() ? static_cast<TriggerComponent*>(GetOwner()->GetComponentByType(TriggerComponent::kType))
                         : nullptr;
  if (mpTrigger != nullptr) {
    mpTrigger->AddTriggerBits(TriggerMgr::ParseCollisionFilterStr("explosion"));
  } else {
    OSReport("ExplosionComponent::Init: container %u has no trigger component; it cannot explode\n",
             GetOwner() ? GetOwner()->mvId : 0u);
  }
  mnExploding = static_cast<int>(mParams.isactive);
}

float ExplosionComponent::GetTriggerRadius() const { return mpTrigger != nullptr ? mpTrigger->mvRadius : 0.0f; }

V_t ExplosionComponent::GetCentre() const { return GetOwner()->GetWorldPosition(); }

float ExplosionComponent::FallOff(float distanceSquared) const {
  const float r = GetTriggerRadius();
  const float inner = mParams.falloffradius;
  const float r2 = r * r;
  const float i2 = inner * inner;
  // No band to fall off across: full strength within the inner radius.
  if (!(r2 > i2)) return distanceSquared <= i2 ? 1.0f : 0.0f;
  // Linear in the squared distance, which saves a square root. With trigger radius 5 and inner
  // radius 3, distance 4 gives 1 - (16 - 9) / (25 - 9) = 0.5625; the clamp gives 1 inside the
  // inner radius and 0 beyond the trigger's.
  const float f = 1.0f - (distanceSquared - i2) / (r2 - i2);
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

float ExplosionComponent::CalcExplosionDamage(float distanceSquared) const {
  // Outside the blast window the damage is 0 at any distance.
  if (mnExploding == 0) return 0.0f;
  return mParams.damage * FallOff(distanceSquared);
}

void DynamicPusherCollector::addCdPoint(const hkpCdPoint& point) {
  const hkpCollidable* root = point.m_cdBodyB != nullptr ? point.m_cdBodyB->getRootCollidable() : nullptr;
  hkpWorldObject* object = root != nullptr ? root->getOwner() : nullptr;
  // Body A is asked only when body B leads to no owner.
  if (object == nullptr && point.m_cdBodyA != nullptr) {
    root = point.m_cdBodyA->getRootCollidable();
    object = root != nullptr ? root->getOwner() : nullptr;
  }
  if (object == nullptr) return;
  // One object can give several closest points, but must be damaged and pushed once.
  for (int i = 0; i < mnSeen; ++i)
    if (mapSeen[i] == object) return;
  // A full table takes no more entries, though the object is still hit.
  if (mnSeen < kMaxRemembered) mapSeen[mnSeen++] = object;
  mpExplosion->HitObject(object);
}

void ExplosionComponent::HitObject(hkpWorldObject* object) {
  // Health is told before the tests for pushing, so fixed objects and blasts that do not push
  // still do damage.
  if (PhysicalBaseComponent* owner = HavokPhysics::GetObjectComponent(object)) {
    ComponentContainer* c = owner->GetOwner();
    Component* health = c != nullptr ? c->GetComponentByType(kHealthType) : nullptr;
    if (health != nullptr && spHealthHook != nullptr) spHealthHook(health, this);
  }
  if (mParams.ispushing == 0u) return;
  hkpRigidBody* body = hkpGetRigidBody(object->getCollidable());
  if (body == nullptr) return;
  // Only bodies that the simulation moves by forces are pushed; fixed and keyframed ones are left
  // alone.
  const hkpMotion::MotionType type = body->getMotionType();
  if (type != hkpMotion::MOTION_DYNAMIC && type != hkpMotion::MOTION_SPHERE_INERTIA &&
      type != hkpMotion::MOTION_BOX_INERTIA)
    return;
  if (object->hasProperty(kPropertyGrenade) || object->hasProperty(kPropertySeekerFume)) return;
  const V_t centre = GetCentre();
  const V_t position = HavokPhysics::FromKitVector(body->getPosition());
  V_t d{position.x - centre.x, position.y - centre.y, position.z - centre.z};
  const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  // The strength is the fall-off itself, so that a blast of damage 0 still
  // pushes (and never divides by its damage).
  const float s = FallOff(lengthSquared);
  const float length = std::sqrt(lengthSquared);
  // Dividing by the length makes d a unit direction. For d (3, 4, 0) and s 0.5 the x part is 3 *
  // 0.5 / 5 = 0.3 of kPushOutward. A body exactly at the centre has no direction and gets the
  // upward part alone.
  const float scale = length > 0.0f ? kPushOutward * s / length : 0.0f;
  // The upward part does not depend on d.y, so even a body below the centre is pushed up.
  const hkVector4 impulse(d.x * scale, kPushUpward * s, d.z * scale, 0);
  // A sleeping body has to be woken for the push to show.
  body->activate();
  // Applied at the blast centre and not at the body's centre of mass, so it can also make the body
  // spin.
  body->applyPointImpulse(impulse, HavokPhysics::ToKitVector(centre));
}

void ExplosionComponent::PlaceDecal(const V_t& centre) {
  const V_t below{centre.x, centre.y - kDecalRayLength, centre.z};
  float fraction = 0.0f;
  V_t normal{0, 0, 0};
  hkpRigidBody* body = nullptr;
  if (!HavokPhysics::DoRayCast(&centre, &below, kDecalFilterWord, &fraction, &normal, &body)) return;
  const SurfacePropertiesComponent* surface = HavokPhysics::GetObjectSurfaceComponent(body);
  // The surface that was struck decides whether it takes a decal; one without a record takes none.
  if (surface == nullptr || surface->mpRecord == nullptr || surface->Record().decal == 0u) return;
  if (mParams.decaltexture == 0u || spDecalHook == nullptr) return;
  // The ray runs straight down, so only y changes: a fraction of 0.25 lies a quarter of the ray
  // length below the centre.
  const V_t hit{centre.x, centre.y - kDecalRayLength * fraction, centre.z};
  spDecalHook(&hit, &normal, nullptr, kDecalSize, static_cast<int>(mParams.decaltexture), 0, 0.0f, 0.0f, 0.0f);
}

void ExplosionComponent::Explode() {
  if (mpTrigger == nullptr || GetOwner() == nullptr) return;
  // Set before the query, because the health hook runs inside it and CalcExplosionDamage gives 0
  // while this is clear.
  mnExploding = 1;
  mpTrigger->TurnOn();
  // A second Explode during a blast starts the time afresh.
  mvTimeLeft = kBlastTime;

  hkpWorld* world = HavokPhysics::GetWorld();
  const V_t centre = GetCentre();
  if (world != nullptr) {
    auto* sphere = new hkpSphereShape(GetTriggerRadius());
    hkTransform at;
    at.setIdentity();
    at.m_translation = HavokPhysics::ToKitVector(centre);
    // The phantom lives for this one query. It takes its own reference on the sphere, so both
    // references made here are given back below, after the phantom has left the world.
    auto* phantom = new hkpSimpleShapePhantom(sphere, at, kQueryFilterWord);
    world->addPhantom(phantom);
    DynamicPusherCollector collector(this);
    phantom->getClosestPoints(collector);
    world->removePhantom(phantom);
    phantom->removeReference();
    sphere->removeReference();
  }
  PlaceDecal(centre);
}

void ExplosionComponent::Update(float dt) {
  Component::Update(dt);
  if (mnExploding == 0) return;
  mvTimeLeft -= dt;
  if (mvTimeLeft <= 0.0f) {
    mnExploding = 0;
    // The trigger goes off together with the flag, so nothing can meet it after the damage has
    // ended.
    if (mpTrigger != nullptr) mpTrigger->TurnOff();
  }
}

void ExplosionComponent::Message(u32 msg) {
  if (msg != 0 && msg == mParams.startmessage) Explode();
}

void ExplosionComponent::PersistenceReset() {
  if (mParams.isactive != 0u) {
    // A component that starts active goes off again on every reset; otherwise a blast still
    // running is cut short.
    Explode();
  } else {
    mnExploding = 0;
    if (mpTrigger != nullptr) mpTrigger->TurnOff();
  }
}

template class ComponentFactoryOf<ExplosionComponent>;
