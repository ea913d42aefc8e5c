// The AI avoid component ("aiavoid"): makes its object an obstacle for the
// NPCs. While enabled it files an avoid reader at the object's place in the
// spatial manager's grid, so that flock avoidance, spawn clearance and the
// world database's avoid test see it.
#pragma once

#include "ai/aispatialreader.h"
#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class AiAvoidComponent;

// The parameter block: 16 bytes.
struct AiAvoidComponentParams {
  be_u32 isactive;
  be_u32 startmessage;
  be_u32 stopmessage;
  be_f32 radius;
};
static_assert(sizeof(AiAvoidComponentParams) == 16);

extern const ComponentStructDescEntry aAiAvoidComponentStructDesc[4];

// A circle of the component's radius at its container's world position,
// standing still.
class AiAvoidReader : public AiSpatialReader {
 public:
  explicit AiAvoidReader(AiAvoidComponent* component)
      : AiSpatialReader(SPATIALREADER_AVOID), mpComponent(component) {}
  const V_t* GetPosition() const override;
  const V_t* GetVelocity() const override;
  float GetRadius() const override;

  AiAvoidComponent* mpComponent;
};

class AiAvoidComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("aiavoid").Value();
  static constexpr ComponentParamBlock kParams{sizeof(AiAvoidComponentParams), aAiAvoidComponentStructDesc};

  AiAvoidComponent(u32 name, ComponentContainer* owner, const void* params);
  ~AiAvoidComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Files the reader or takes it out; nothing when the state does not change.
  void SetEnabled(bool on);

  s32 mnEnabled = 0;
  AiAvoidReader* mpReader = nullptr;
  AiAvoidComponentParams mParams;
  // The container's world position as the reader hands it out.
  V_t mvPos{0, 0, 0};
};

using AiAvoidComponentFactory = ComponentFactoryOf<AiAvoidComponent>;
