// The health component: a world object's health, 1.0 when full and 0 or
// less when dead. Explosions take health away by their distance, times the
// object's damage factor; the health may regenerate at a fixed rate; when it
// reaches 0 the component sends its container the death message and goes
// inactive, so that message goes out once. Messages switch it on and off and
// refill it; the script class "health" reads and sets it.
//
// Persons keep their own health in the person simulation; this is for
// objects (crates, barrels, doors).
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class ExplosionComponent;
namespace VM {
struct VMObject;
}

// The parameter block: 68 bytes, 15 rows.
struct HealthComponentParams {
  be_f32 position[3];     // the health bar's anchor, from the container
  be_u32 isactive;        // active after a reset
  be_u32 startmessage;    // makes the component active
  be_u32 stopmessage;     // makes it inactive
  be_u32 refillmessage;   // sets the health to 1.0 (0x9A666965)
  be_f32 damagefactor;    // every damage is multiplied by it
  be_u32 bullet;          // read by nothing
  be_u32 explosion;       // non-zero: explosions damage this object
  be_u32 water;           // read by nothing
  be_u32 unused44;        // 0x6FF52890, read by nothing
  be_u32 unused48;        // 0x0C5936E7, read by nothing
  be_u32 showbar;         // 0xC07FB5FE: the bar's draw callback is queued while active
  be_u32 deathmessage;    // 0x882C4FC5: sent to the container at death
  be_f32 towardseye;      // 0xAB9D8D21: the bar's anchor moves this far towards the eye
  be_f32 regeneration;    // 0x71702D17: health per second (negative drains)
};
static_assert(sizeof(HealthComponentParams) == 68 && offsetof(HealthComponentParams, damagefactor) == 28 &&
              offsetof(HealthComponentParams, explosion) == 36 && offsetof(HealthComponentParams, regeneration) == 64);

extern const ComponentStructDescEntry aHealthComponentStructDesc[15];
extern VM::VMObject* HealthComponent_pClassTable;

class HealthComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("health").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(kType);
  static constexpr ComponentParamBlock kParams{sizeof(HealthComponentParams), aHealthComponentStructDesc};
  static constexpr u32 kHealthBarBin = 11;

  HealthComponent(u32 name, ComponentContainer* owner, const void* params);

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The position is the container's.
  void Init() override;
  // Follows a movable container; while active: regeneration (capped at 1.0),
  // then, at 0 or below, the death message and inactive.
  void Update(float dt) override;
  // Pass 0: 1. Other passes: the bar's callback queued (2) while active and
  // showing the bar, else 0.
  int Render(int pass) override;
  // The start, stop and refill messages, tested in that order, each on its
  // own (one id may do several).
  void Message(u32 msg) override;
  // Saved: active (u32) and health (float).
  u32 PersistenceSize() override { return 8; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // Full health; active as `isactive` says.
  void PersistenceReset() override;

  // Where the bar would stand: the container's position plus `position`,
  // moved towards the camera eye when the parameter asks. Nothing is drawn.
  static void RenderCallBack(void* health);
  V_t HealthBarAnchor() const;

  // When active and reacting to explosions: the blast's damage at this
  // object's distance, times the damage factor, comes off while health is
  // above 0. Damage has no lower bound; death waits for the next Update.
  void HitByExplosion(ExplosionComponent* explosion);
  // When active and above 0: amount times the damage factor comes off.
  void SubHealth(float amount);
  void HitByWater(float amount) { SubHealth(amount); }
  void BulletEvent(void*, void*) {}

  float GetHealth() const { return mvHealth; }
  bool IsActive() const { return mnActive != 0; }

  // health:set(n): health n, active again. health:get(): the health.
  static void DSet(int nArgs, int retSlot);
  static void DGet(int nArgs, int retSlot);

  u32 mnActive = 0;
  f32 mvHealth = 1.0f;
  V_t mvPosition{0, 0, 0};
  HealthComponentParams mParams;
};

// The explosion's hook into the health component.
void HealthComponent_HitByExplosion(Component* health, ExplosionComponent* explosion);

using HealthComponentFactory = ComponentFactoryOf<HealthComponent>;
