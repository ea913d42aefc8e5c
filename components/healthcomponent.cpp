#include "components/healthcomponent.h"


#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "physics/explosioncomponent.h"

static_assert(HealthComponent::kType == 0xCEDA2313u);

#define HLC_FIELD(name, kind) ComponentField(#name, kind, offsetof(HealthComponentParams, name))
const ComponentStructDescEntry aHealthComponentStructDesc[4] = {
    HLC_FIELD(position, FieldVector),
    HLC_FIELD(isactive, FieldWord),
    HLC_FIELD(damagefactor, FieldFloat),
    HLC_FIELD(explosion, FieldWord),
};
#undef HLC_FIELD

HealthComponent::HealthComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void HealthComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void HealthComponent::Init() { mvPosition = GetOwner()->GetWorldPosition(); }

void HealthComponent::PersistenceReset() {
  mvHealth = 1.0f;
  mnActive = mParams.isactive != 0u ? 1u : 0u;
}

void HealthComponent::HitByExplosion(ExplosionComponent* explosion) {
  if (mnActive == 0 || explosion == nullptr || mParams.explosion == 0u || !(mvHealth > 0.0f)) return;
  const V_t centre = explosion->GetCentre();
  const V_t d{centre.x - mvPosition.x, centre.y - mvPosition.y, centre.z - mvPosition.z};
  mvHealth -= explosion->CalcExplosionDamage(d.x * d.x + d.y * d.y + d.z * d.z) * mParams.damagefactor;
}

void HealthComponent_HitByExplosion(Component* health, ExplosionComponent* explosion) {
  static_cast<HealthComponent*>(health)->HitByExplosion(explosion);
}

template class ComponentFactoryOf<HealthComponent>;
