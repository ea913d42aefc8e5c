// The AI world-database entry component ("aiworlddbentry"): an on/off marker
// with a range that world objects carry for the NPCs' world databases. It
// keeps its on state through messages, resets and saves. The databases learn
// of such objects from their triggers: the marker tags its container's
// trigger with the bit "worlddbentrycomponent" (a trigger's own list gives it
// only its side), as a hotspot tags its trigger. An entry of such a trigger
// links the marker, follows its container and is found by goal scripts
// (aidb_find_worlddbentry) while the marker is on. Nothing reads its range.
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
  // The trigger bit "worlddbentrycomponent".
  static constexpr u32 kTriggerBit = 1u << 11;
  static constexpr ComponentParamBlock kParams{sizeof(AiWorldDbEntryComponentParams),
                                               aAiWorldDbEntryComponentStructDesc};

  AiWorldDbEntryComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;
  ~AiWorldDbEntryComponent() override;

  int IsOn() const { return mnOn != 0u ? 1 : 0; }
  // Whether the pointer is a marker that exists now: for the world database
  // entries that link it and may outlive it.
  static bool IsLive(const AiWorldDbEntryComponent* marker);

  u32 mnOn = 0;
  AiWorldDbEntryComponentParams mParams;

 private:
  AiWorldDbEntryComponent* mpNextLive = nullptr;
};

using AiWorldDbEntryComponentFactory = ComponentFactoryOf<AiWorldDbEntryComponent>;
