// Trigger tags: four small component types that give a world object a value
// nearby persons feel. None detects anything: at Init each adds its bit to
// the filter word of its container's trigger component, and the listeners of
// persons that hear the trigger look for the tag in its container.
//   camerashake: the player passes strength and time to its camera;
//   heat: seeker fumes compare heats (scripts set it: heat:set);
//   rumble: the player's controller rumbles by its distance;
//   pointofinterest: persons turn their heads to it.
// The bit stays when a camera shake is switched off (it then gives 0s).
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

namespace VM {
struct VMObject;
}

// Adds the tag's trigger bit to the container's trigger component; false
// (nothing done) when the container has none.
bool TriggerTag_Apply(Component* tag, const char* tagName);

struct CameraShakeComponentParams {
  be_u32 isactive;      // on after Init and a reset
  be_u32 startmessage;  // switches the shake on
  be_u32 stopmessage;   // switches it off
  be_f32 time;          // handed to the camera
  be_f32 strength;      // handed to the camera
};
static_assert(sizeof(CameraShakeComponentParams) == 20);
extern const ComponentStructDescEntry aCameraShakeComponentStructDesc[5];

class CameraShakeComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("camerashake").Value();
  static constexpr ComponentParamBlock kParams{sizeof(CameraShakeComponentParams), aCameraShakeComponentStructDesc};

  CameraShakeComponent(u32 name, ComponentContainer* owner, const void* params);
  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // On as `isactive` says; tags the trigger "camerashake".
  void Init() override;
  // The stop message switches off; otherwise the start message on (one id
  // for both switches off).
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // The shake while on, else 0.
  float GetStrength() const { return mnOn != 0 ? static_cast<float>(mParams.strength) : 0.0f; }
  float GetTime() const { return mnOn != 0 ? static_cast<float>(mParams.time) : 0.0f; }

  u32 mnOn = 0;
  CameraShakeComponentParams mParams;
};

struct HeatComponentParams {
  be_f32 heat;  // after Init and a reset
};
extern const ComponentStructDescEntry aHeatComponentStructDesc[1];
extern VM::VMObject* HeatComponent_pClassTable;

class HeatComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("heat").Value();
  static constexpr int kTalmyrTypeId = static_cast<int>(kType);
  static constexpr ComponentParamBlock kParams{sizeof(HeatComponentParams), aHeatComponentStructDesc};

  HeatComponent(u32 name, ComponentContainer* owner, const void* params);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  static void DestroyTalmyrClass();

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The heat from the parameter; tags the trigger "heat".
  void Init() override;
  // Nothing: the owner's matrix is not refreshed through this component.
  void Update(float) override {}
  void Message(u32) override {}
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override { mvHeat = mParams.heat; }

  // heat:set(n)
  static void DSet(int nArgs, int retSlot);
  // A person's heat factor on the heat component of its own container (the
  // persons' heat setter).
  static void SetFromPerson(Component* heat, float value) { static_cast<HeatComponent*>(heat)->mvHeat = value; }

  f32 mvHeat = 0.0f;
  HeatComponentParams mParams;
};

struct RumbleComponentParams {
  be_f32 innerradius;  // full strength within
  be_f32 outerradius;  // none beyond
  be_f32 strength;
};
static_assert(sizeof(RumbleComponentParams) == 12);
extern const ComponentStructDescEntry aRumbleComponentStructDesc[3];

class RumbleComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("rumble").Value();
  static constexpr ComponentParamBlock kParams{sizeof(RumbleComponentParams), aRumbleComponentStructDesc};

  RumbleComponent(u32 name, ComponentContainer* owner, const void* params);
  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Tags the trigger "rumble".
  void Init() override;
  // Full strength within the inner radius, falling linearly to 0 at the
  // outer radius (an outer radius inside the inner one: none beyond the
  // inner).
  float CalculateRumbleStrength(const V_t* position) const;

  RumbleComponentParams mParams;
};

struct PointOfInterestComponentParams {
  be_u32 type;        // kind of point
  be_s32 priority;    // higher first
  be_f32 reach;       // 0x735C400A: ignored beyond
  be_f32 looktime;    // 0x3E067486: time a person keeps looking
  be_f32 againtime;   // 0xB17EFB09: time before the same person looks again; below 0 never
  be_f32 unused20[3];  // 0xDC90051F
};
static_assert(sizeof(PointOfInterestComponentParams) == 32);
extern const ComponentStructDescEntry aPointOfInterestComponentStructDesc[6];

class PointOfInterestComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("pointofinterest").Value();
  static constexpr ComponentParamBlock kParams{sizeof(PointOfInterestComponentParams),
                                               aPointOfInterestComponentStructDesc};

  PointOfInterestComponent(u32 name, ComponentContainer* owner, const void* params);
  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Tags the trigger "pointofinterest"; the squared reach.
  void Init() override;

  f32 mvReachSquared = 0.0f;
  PointOfInterestComponentParams mParams;
};

// What a person looking at points of interest reads of the point on the
// trigger's container (the person library's reader): false without one.
struct PersonPoi;
class TriggerComponent;
bool PointOfInterest_ReadForPerson(TriggerComponent* trigger, PersonPoi* out);

using CameraShakeComponentFactory = ComponentFactoryOf<CameraShakeComponent>;
using HeatComponentFactory = ComponentFactoryOf<HeatComponent>;
using RumbleComponentFactory = ComponentFactoryOf<RumbleComponent>;
using PointOfInterestComponentFactory = ComponentFactoryOf<PointOfInterestComponent>;
