// The light component: switches the placed light of its object (the light
// record of the object's world instance) in and out of the light manager.
//
// On: the light is with the light manager and lights the receivers around
// it. Off: it is not. Switching is idempotent (a second on message adds the
// light once). onMsg switches on, offMsg off; a persistence reset switches
// to isActive, a persistence load to the saved word. A light of a movable
// owner follows it each update and is marked dynamic. An external light
// (flag 0x4 of the record) also switches the external-light controller of
// the instance's name.
//
// An owner without an instance record, or whose record holds no light, has
// no light: the component then ignores its messages.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

struct Light;
class ExtLightContoller;

// The parameter block: 12 bytes, 3 fields.
struct LightParams {
  be_u32 isActive;  // on after a persistence reset
  be_u32 onMsg;     // switches the light on
  be_u32 offMsg;    // switches it off
};
static_assert(sizeof(LightParams) == 12 && offsetof(LightParams, offMsg) == 8);

extern const ComponentStructDescEntry aLightComponentStructDesc[3];

class LightComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("light").Value();
  static constexpr ComponentParamBlock kParams{sizeof(LightParams), aLightComponentStructDesc};

  LightComponent(u32 name, ComponentContainer* owner, const void* params);
  // A light that is on leaves the light manager (its external controller is
  // set off); an external light is given back by the instance's id.
  ~LightComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Finds the instance's light, puts it at the owner's world position and
  // registers an external light.
  void Init() override;
  // A light that is on follows a movable owner.
  void Update(float dt) override;
  void Message(u32 msg) override;
  void OnMoveableChanged(bool movable) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void TurnOn();
  void TurnOff();
  bool IsOn() const { return mOn != 0; }
  Light* GetLight() const { return mpLight; }

  LightParams mParams;
  u32 mOn = 0;
  Light* mpLight = nullptr;                   // in the instance's data
  const ExtLightContoller* mpExtLight = nullptr;  // the external light's controller, or null

 private:
  void SetOn(bool on);
};

using LightComponentFactory = ComponentFactoryOf<LightComponent>;
