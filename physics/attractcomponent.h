// The attract component: a trigger listener carried by its object. When a
// trigger with matching bits comes within its radius the object flies to it
// with an accelerating ease-in, then follows it (a pickup drawn to the
// player). It writes its container's world position every frame.
#pragma once

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class TriggerComponent;
class TriggerListener;

// The parameter block: 28 bytes.
struct AttractComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_u32 attractmessage;  // sent to the container when the attraction starts, 0 for none
  be_u32 triggerbits;     // trigger filter word of a list of trigger names
  be_f32 radius;          // of the listener sphere
  be_f32 heightoffset;    // added to the target's height
};
static_assert(sizeof(AttractComponentParams) == 28);

// The converter of the trigger-bits list.
u32 AttractComponentParseTriggerList(const ComponentListHeader* list);

extern const ComponentStructDescEntry aAttractComponentStructDesc[7];

class AttractComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("attract").Value();
  static constexpr ComponentParamBlock kParams{sizeof(AttractComponentParams), aAttractComponentStructDesc};
  // The ease-in's head start once it has begun.
  static constexpr f32 kHeadStart = 0.05f;
  // The speed factor divides by the radius, taken at least this.
  static constexpr f32 kMinRadius = 0.1f;

  AttractComponent(u32 name, ComponentContainer* owner, const void* params);
  // Destroys the listener.
  ~AttractComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // The listener goes into the broadphase (and out again).
  void TurnOn();
  void TurnOff();
  static void ListenerCBEnter(TriggerComponent* trigger, void* user);
  static void ListenerCBExit(TriggerComponent* trigger, void* user);

  AttractComponentParams mParams;
  TriggerListener* mpListener = nullptr;
  TriggerComponent* mpTarget = nullptr;
  V_t mvStart{0, 0, 0};
  V_t mvCurrent{0, 0, 0};
  V_t mvTargetPos{0, 0, 0};
  f32 mvT = 0.0f;
  s16 mnActive = 0;
  s16 mnAttracted = 0;  // set once the attraction has started, never cleared
};

using AttractComponentFactory = ComponentFactoryOf<AttractComponent, 19>;
