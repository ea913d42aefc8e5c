// The health component: a world object's health, 1.0 when full and 0 or
// less when dead. Built with the gameplay components; until then only what
// explosions need of it stands here: the health, its switch, and the damage a
// blast does by its distance.
//
// STANDIN for the health component (its messages, regeneration, death
// message, health bar, persistence and script class "health").
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class ExplosionComponent;

// The parameter block: 68 bytes, of which the stand-in decodes the fields
// below (the others are zero).
struct HealthComponentParams {
  be_f32 position[3];     // the health bar's anchor, from the container
  be_u32 isactive;        // active after a reset
  be_u32 unused16[3];
  be_f32 damagefactor;    // every damage is multiplied by it
  be_u32 bullet;
  be_u32 explosion;       // non-zero: explosions damage this object
  be_u32 unused40[7];
};
static_assert(sizeof(HealthComponentParams) == 68 && offsetof(HealthComponentParams, damagefactor) == 28 &&
              offsetof(HealthComponentParams, explosion) == 36);

extern const ComponentStructDescEntry aHealthComponentStructDesc[4];

class HealthComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("health").Value();
  static constexpr ComponentParamBlock kParams{sizeof(HealthComponentParams), aHealthComponentStructDesc};

  HealthComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The position is the container's.
  void Init() override;
  // Full health; active as the parameter says.
  void PersistenceReset() override;

  // When active and reacting to explosions: the blast's damage at this
  // object's distance, times the damage factor, comes off while health is
  // above 0.
  void HitByExplosion(ExplosionComponent* explosion);
  float GetHealth() const { return mvHealth; }

  u32 mnActive = 0;
  f32 mvHealth = 1.0f;
  V_t mvPosition{0, 0, 0};
  HealthComponentParams mParams;
};

// The explosion's hook into the health component.
void HealthComponent_HitByExplosion(Component* health, ExplosionComponent* explosion);

using HealthComponentFactory = ComponentFactoryOf<HealthComponent>;
