// The AI world-database entry component ("aiworlddbentry"): an on/off marker
// with a range that world objects carry for the NPCs' world databases. It
// keeps its on state through messages, resets and saves. The databases learn
// of such objects from their triggers (the trigger bit
// "worlddbentrycomponent" set in the trigger's own parameters); nothing
// looks this component up or reads its range.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 16 bytes.
struct AiWorldDbEntryComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_f32 range;
};
static_assert(sizeof(AiWorldDbEntryComponentParams) == 16);

extern const ComponentStructDescEntry aAiWorldDbEntryComponentStructDesc[4];

class AiWorldDbEntryComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("aiworlddbentry").Value();
  static constexpr ComponentParamBlock kParams{sizeof(AiWorldDbEntryComponentParams),
                                               aAiWorldDbEntryComponentStructDesc};

  AiWorldDbEntryComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  u32 mnOn = 0;
  AiWorldDbEntryComponentParams mParams;
};

using AiWorldDbEntryComponentFactory = ComponentFactoryOf<AiWorldDbEntryComponent>;
