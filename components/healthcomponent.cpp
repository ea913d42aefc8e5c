/*
 * Tracks one object's health in mvHealth and lets mnActive gate what may change or show it:
 * damage, regeneration, the bar and death. Explosions and SubHealth only lower the number; Update
 * is where a value at or below 0 is noticed and reported to the container. Init and Update keep
 * mvPosition current, and HitByExplosion measures from that cached point. Scripts reach the same
 * two fields through a class table that is built on first request.
 */
#include "components/healthcomponent.h"

#include <cmath>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "physics/explosioncomponent.h"
#include "render/core/nimbra.h"
#include "render/rendermgr.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/vm.h"

// Pins the hash of the name to the id; kTalmyrTypeId is the same value, so a changed name or hash
// stops the build here.
static_assert(HealthComponent::kType == 0xCEDA2313u);

VM::VMObject* HealthComponent_pClassTable = nullptr;

// HLC_FIELD takes the row's name from the member itself, so renaming such a member changes its
// row; HLC_FIELD_ID gives the id as a number and leaves the member name free.
#define HLC_FIELD(name, kind) ComponentField(#name, kind, offsetof(HealthComponentParams, name))
#define HLC_FIELD_ID(id, field, kind) ComponentStructDescEntry{id, kind, offsetof(HealthComponentParams, field), 0, nullptr, 0}
// One vector row of 12 bytes and fourteen rows of 4 bytes cover the whole 68-byte block.
const ComponentStructDescEntry aHealthComponentStructDesc[15] = {
    HLC_FIELD(position, FieldVector),
    HLC_FIELD(isactive, FieldWord),
    HLC_FIELD(startmessage, FieldWord),
    HLC_FIELD(stopmessage, FieldWord),
    HLC_FIELD_ID(0x9A666965u, refillmessage, FieldWord),
    HLC_FIELD(damagefactor, FieldFloat),
    HLC_FIELD(bullet, FieldWord),
    HLC_FIELD(explosion, FieldWord),
    HLC_FIELD(water, FieldWord),
    HLC_FIELD_ID(0x6FF52890u, unused44, FieldWord),
    HLC_FIELD_ID(0x0C5936E7u, unused48, FieldWord),
    HLC_FIELD_ID(0xC07FB5FEu, showbar, FieldWord),
    HLC_FIELD_ID(0x882C4FC5u, deathmessage, FieldWord),
    HLC_FIELD_ID(0xAB9D8D21u, towardseye, FieldFloat),
    HLC_FIELD_ID(0x71702D17u, regeneration, FieldFloat),
};
#undef HLC_FIELD_ID
#undef HLC_FIELD

// Only the parameters are set here: until a reset, a load, a start message or health:set, the
// component stays inactive with health 1.0.
HealthComponent::HealthComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void HealthComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

// For a container that is not movable this is the only time the position is taken, as Update
// refreshes movable ones alone.
void HealthComponent::Init() { mvPosition = GetOwner()->GetWorldPosition(); }

void HealthComponent::Update(float dt) {
  ComponentContainer* owner = GetOwner();
  // Done before the active test, so an object switched on later already has a current position for
  // explosions.
  if (owner->IsMovable() != 0) mvPosition = owner->GetWorldPosition();
  if (mnActive == 0) return;
  const f32 rate = mParams.regeneration;
  // The cap also pulls down a health above 1.0, but only when the rate is not 0. Regeneration
  // comes before the death test: health -0.05 with rate 1.0 and dt 0.1 becomes 0.05, and the
  // object lives on.
  if (rate != 0.0f) mvHealth = std::fmin(1.0f, mvHealth + rate * dt);
  if (mvHealth <= 0.0f) {
    // The flag is cleared after the send, so the component ends inactive whatever the send did to
    // it.
    owner->SendMsg(mParams.deathmessage, 0);
    mnActive = 0;
  }
}

int HealthComponent::Render(int pass) {
  if (pass == 0) return 1;
  if (mnActive == 0 || mParams.showbar == 0u) return 0;
  // The callback gets this object as a plain pointer and casts it back, so the component has to
  // exist until the callback has run.
  RenderObj_AddCB(kHealthBarBin, 0, RenderCallBack, this, nullptr);
  return 2;
}

// The offset is added along the world axes and does not turn with the container. With the
// container at (10, 0, 0), position (0, 2, 0), the eye at (10, 2, 5) and towardseye 1, the anchor
// moves from (10, 2, 0) to (10, 2, 1).
V_t HealthComponent::HealthBarAnchor() const {
  const V_t at = GetOwner()->GetWorldPosition();
  V_t anchor{at.x + mParams.position[0], at.y + mParams.position[1], at.z + mParams.position[2]};
  const f32 towards = mParams.towardseye;
  if (towards > 0.0f) {
    V_t d{Nimbra_CamEye.x - anchor.x, Nimbra_CamEye.y - anchor.y, Nimbra_CamEye.z - anchor.z};
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // An eye exactly on the anchor gives no direction, and dividing by its length of 0 would spoil
    // the anchor.
    if (length > 0.0f) {
      anchor.x += d.x / length * towards;
      anchor.y += d.y / length * towards;
      anchor.z += d.z / length * towards;
    }
  }
  return anchor;
}

void HealthComponent::RenderCallBack(void* health) {
  // The bar's anchor is worked out; no bar is drawn.
  (void)static_cast<HealthComponent*>(health)->HealthBarAnchor();
}

// If one id is both start and stop, stop wins because it is tested later. A refill changes the
// health only, so a dead object also needs a start message to become active.
void HealthComponent::Message(u32 msg) {
  if (msg == mParams.startmessage) mnActive = 1;
  if (msg == mParams.stopmessage) mnActive = 0;
  if (msg == mParams.refillmessage) mvHealth = 1.0f;
}

// Reads what PersistenceSave writes, big-endian: active at byte 0, health at byte 4. Both advance
// by 8, which must stay equal to PersistenceSize or the data that follows shifts.
const void* HealthComponent::PersistenceLoad(const void* p) {
  const auto* words = static_cast<const u8*>(p);
  mnActive = host::ReadBig<u32>(words);
  mvHealth = host::ReadBig<f32>(words + 4);
  return words + 8;
}

void* HealthComponent::PersistenceSave(void* p) {
  auto* words = static_cast<u8*>(p);
  host::WriteBig<u32>(words, mnActive);
  host::WriteBig<f32>(words + 4, mvHealth);
  return words + 8;
}

void HealthComponent::PersistenceReset() {
  mvHealth = 1.0f;
  mnActive = mParams.isactive != 0u ? 1u : 0u;
}

void HealthComponent::HitByExplosion(ExplosionComponent* explosion) {
  if (mnActive == 0 || explosion == nullptr || mParams.explosion == 0u) return;
  const V_t centre = explosion->GetCentre();
  const V_t d{centre.x - mvPosition.x, centre.y - mvPosition.y, centre.z - mvPosition.z};
  // The explosion takes the squared distance, so no root is needed: an offset of (3, 0, 4) passes
  // 25, not 5.
  const f32 damage = explosion->CalcExplosionDamage(d.x * d.x + d.y * d.y + d.z * d.z);
  // Health 0.3, damage 0.5 and factor 2 leave -0.7; further hits are then ignored until the health
  // is above 0 again.
  if (mnActive != 0 && mvHealth > 0.0f) mvHealth -= damage * mParams.damagefactor;
}

void HealthComponent::SubHealth(float amount) {
  if (mnActive != 0 && mvHealth > 0.0f) mvHealth -= amount * mParams.damagefactor;
}

bool HealthComponent::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId); }

// health:set(n)
void HealthComponent::DSet(int nArgs, int retSlot) {
  auto* self = static_cast<HealthComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  if (self == nullptr) return;
  if (!VM::IsNumber(nArgs, 1)) {
    VM::Error("Error, syntax is health:set(1.0)");
    return;
  }
  // The number is stored as given, without a cap. A value of 0 leads to the death message in the
  // next Update unless regeneration lifts it first.
  self->mvHealth = VM::Number(nArgs, 1);
  // Reactivating lets an object that has already died take damage and send its death message
  // again.
  self->mnActive = 1;
  VM::ReturnNil(retSlot);
}

// health:get()
void HealthComponent::DGet(int, int retSlot) {
  auto* self = static_cast<HealthComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  if (self == nullptr) return;
  VM::ReturnNumber(retSlot, self->mvHealth);
}

// Before the VM exists this gives null and stores nothing, so a later call can still build the
// table. The lock holds the table for the global pointer until DestroyTalmyrClass releases it.
VM::VMObject* HealthComponent::GetTalmyrClass() {
  if (HealthComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    HealthComponent_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "set", "health_set", 2, DSet, nullptr);
    DScriptMgr::AddClassFunction(table, "get", "health_get", 1, DGet, nullptr);
  }
  return HealthComponent_pClassTable;
}

void HealthComponent::DestroyTalmyrClass() {
  if (HealthComponent_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(HealthComponent_pClassTable))
    VM::UnlockObject(HealthComponent_pClassTable);
  // Cleared even when nothing could be unlocked, so the next GetTalmyrClass builds a new table
  // instead of returning a stale one.
  HealthComponent_pClassTable = nullptr;
}

// The cast is unchecked: the caller must pass a component whose type is HealthComponent.
void HealthComponent_HitByExplosion(Component* health, ExplosionComponent* explosion) {
  static_cast<HealthComponent*>(health)->HitByExplosion(explosion);
}

template class ComponentFactoryOf<HealthComponent>;
