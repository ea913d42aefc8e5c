// The mission check tells its object, once after it is made or reset,
// whether the mission now running is a given one: it sends its container
// (and the children) one of two messages, and the object's script or
// components set themselves up for that mission.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The parameter block: 12 bytes, 3 rows.
struct MissionCheckComponentParams {
  be_u32 missionname;   // the mission to check for
  be_u32 matchmessage;  // 0x8D29E0C1: sent when it runs
  be_u32 othermessage;  // 0xCF67B51D: sent when it does not
};
static_assert(sizeof(MissionCheckComponentParams) == 12);

extern const ComponentStructDescEntry aMissionCheckComponentStructDesc[3];

// The name id of the mission now running, 0 with none (the game installs
// it; without it no mission runs).
void MissionCheckComponent_SetCurrentMissionHook(u32 (*currentMission)());

class MissionCheckComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("missioncheck").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MissionCheckComponentParams),
                                               aMissionCheckComponentStructDesc};

  MissionCheckComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // While pending: one of the two messages (recursive), and no longer
  // pending. The container's matrix is not refreshed here.
  void Update(float dt) override;
  // Saved: pending (u32), so a loaded object does not send again.
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override { mnPending = 1; }

  u32 mnPending = 1;
  MissionCheckComponentParams mParams;
};

using MissionCheckComponentFactory = ComponentFactoryOf<MissionCheckComponent>;
