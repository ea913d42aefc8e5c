// The explosion component: a one-shot blast. Set off by its start message (or
// by a persistence reset while active), it switches its container's trigger
// on for 0.2 seconds (listeners of the "explosion" trigger bit, such as
// persons, hear it), damages the objects with a health component whose bodies
// lie inside the trigger's sphere, pushes the dynamic ones away, and places a
// scorch decal on the surface below. It needs a trigger component in its
// container: the trigger's radius is the blast's.
//
// Damage and decals belong to higher layers (the health component, the decal
// manager); they install the two hooks here at start-up.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/physics/phantom.h"

class TriggerComponent;
class hkpWorldObject;

// The parameter block: 24 bytes.
struct ExplosionComponentParams {
  be_u32 isactive;       // explode as soon as the object starts fresh
  be_u32 ispushing;      // the blast pushes dynamic bodies
  be_u32 startmessage;   // sets the blast off
  be_f32 damage;         // at the centre
  be_f32 falloffradius;  // full damage within it
  be_u32 decaltexture;   // decal placed under the blast, 0 for none
};
static_assert(sizeof(ExplosionComponentParams) == 24);

extern const ComponentStructDescEntry aExplosionComponentStructDesc[6];

class ExplosionComponent;

// Hears the closest points of the blast sphere: each object is handled once,
// however many points of it the query reports.
class DynamicPusherCollector : public hkpCdPointCollector {
 public:
  static constexpr int kMaxRemembered = 64;

  explicit DynamicPusherCollector(ExplosionComponent* explosion) : mpExplosion(explosion) {}
  ~DynamicPusherCollector() override = default;
  void addCdPoint(const hkpCdPoint& point) override;

  ExplosionComponent* mpExplosion;

 private:
  // Objects already handled (once full, later objects are handled without
  // being remembered).
  const hkpWorldObject* mapSeen[kMaxRemembered];
  int mnSeen = 0;
};

class ExplosionComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("explosion").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ExplosionComponentParams), aExplosionComponentStructDesc};
  static constexpr u32 kHealthType = Halvoran::Crc32("health").Value();
  static constexpr f32 kBlastTime = 0.2f;
  static constexpr unsigned kQueryFilterWord = 11;  // layer_debris, no group
  static constexpr unsigned kDecalFilterWord = 48;  // layer_explosion, no group
  static constexpr f32 kDecalRayLength = 2.0f;
  static constexpr f32 kDecalSize = 1.5f;
  // Impulse of a body at full strength: outward, upward.
  static constexpr f32 kPushOutward = 5.0f;
  static constexpr f32 kPushUpward = 2.0f;
  // Bodies of objects with these properties are never pushed.
  static constexpr u32 kPropertyGrenade = Halvoran::Crc32("grenade").Value();
  static constexpr u32 kPropertySeekerFume = Halvoran::Crc32("seekerfume").Value();

  // health: a "health" component of the struck object's container.
  using HealthHook = void (*)(Component* health, ExplosionComponent* explosion);
  using DecalHook = void (*)(const V_t* position, const V_t* normal, const V_t* direction, float size, int decalId,
                             int flag, float a, float b, float c);
  static void SetHealthHook(HealthHook hook) { spHealthHook = hook; }
  static void SetDecalHook(DecalHook hook) { spDecalHook = hook; }

  ExplosionComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Finds the trigger and tags it with the "explosion" trigger bit.
  void Init() override;
  // Ends the blast's trigger time.
  void Update(float dt) override;
  void Message(u32 msg) override;
  void PersistenceReset() override;

  // The damage at a squared distance from the blast's centre: 0 when not
  // exploding; else the damage parameter times the fall-off.
  float CalcExplosionDamage(float distanceSquared) const;
  // 1 within the inner radius, falling linearly in the squared distance to 0
  // at the trigger's radius; when the inner radius reaches the trigger's, 1
  // within it and 0 beyond.
  float FallOff(float distanceSquared) const;
  float GetTriggerRadius() const;
  V_t GetCentre() const;
  // The blast itself: damage, pushes and decal happen in this call.
  void Explode();

  // Handles one object the blast reaches (the collector's work).
  void HitObject(hkpWorldObject* object);

  ExplosionComponentParams mParams;
  TriggerComponent* mpTrigger = nullptr;
  int mnExploding = 0;
  f32 mvTimeLeft = 0.0f;

 private:
  void PlaceDecal(const V_t& centre);

  static HealthHook spHealthHook;
  static DecalHook spDecalHook;
};

using ExplosionComponentFactory = ComponentFactoryOf<ExplosionComponent>;
