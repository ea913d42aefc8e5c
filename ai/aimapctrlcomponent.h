// The AI map control component ("aimapcontroller"): lets a placed object (a
// door, a gate, a bridge) open the AI map's portals of its control ids on its
// activate message and close them on its deactivate message, and keeps that
// state with the object's persistence.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 16 bytes.
struct AiMapCtrlComponentParams {
  be_u32 isActive;  // the state a reset gives: non-zero open
  be_u32 activatemessage;
  be_u32 deactivatemessage;
  be_ref<ComponentListHeader> LinkList;  // the portal-control ids
};
static_assert(sizeof(AiMapCtrlComponentParams) == 16);

extern const ComponentStructDescEntry aAiMapCtrlComponentStructDesc[4];

class AiMapCtrlComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("aimapcontroller").Value();
  static constexpr ComponentParamBlock kParams{sizeof(AiMapCtrlComponentParams), aAiMapCtrlComponentStructDesc};

  AiMapCtrlComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override {}
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Opens (active) or closes the portals when the state changes.
  void SwitchTo(bool active);

  s32 mbActive = 1;
  AiMapCtrlComponentParams mParams;
};

using AiMapCtrlComponentFactory = ComponentFactoryOf<AiMapCtrlComponent>;
