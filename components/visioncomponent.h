// A cone of sight along the object's z axis. While on, it looks for the
// players each frame: a player is seen when its head or its body lies inside
// the cone, within the range, with a clear ray from the object to it. The
// object gets one message when a player is first seen and one when none is
// seen any more. Whether the component is on is kept in the save data.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

struct VisionComponentParams {
  be_u32 isactive;       // on after a reset of the saved state
  be_u32 startmessage;   // on
  be_u32 stopmessage;    // off
  be_f32 conecos;        // parameter 0x7478B3B0: the cone's full angle in the data, the cosine of its half here
  be_f32 range;          // parameter 0xE77EACF0
  be_u32 entermessage;   // a player is first seen
  be_u32 lostmessage;    // parameter 0x79484953: no player is seen any more
};
static_assert(sizeof(VisionComponentParams) == 28);

extern const ComponentStructDescEntry aVisionComponentStructDesc[7];

class VisionComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("vision").Value();
  static constexpr ComponentParamBlock kParams{sizeof(VisionComponentParams), aVisionComponentStructDesc};
  // The sight ray's filter word.
  static constexpr unsigned kSightFilter = 0x2D;

  VisionComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Message(u32 msg) override;
  void Update(float dt) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override { SetOn(mParams.isactive != 0u); }

  bool IsOn() const { return mnOn != 0; }
  bool Sees() const { return mnSeen != 0; }

 private:
  // Off clears what is seen without the lost message.
  void SetOn(bool on);

  s16 mnOn = 0;
  s16 mnSeen = 0;
  VisionComponentParams mParams;
};

using VisionComponentFactory = ComponentFactoryOf<VisionComponent>;
