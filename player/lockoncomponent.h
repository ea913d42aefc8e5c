// A lock-on target: makes its object one that the player's aim can lock on
// to. While registered with the lock-on manager it offers a target point (a
// local offset carried by the object's world matrix, followed while the
// object moves) and the two limits the manager applies; when the manager
// locks on or lets go it sends the object the configured messages.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

struct LockonComponentParams {
  be_f32 position[3];    // the target point in the object's frame
  be_u32 isactive;       // registered at Init and after a reset of the saved state
  be_u32 start;          // registers
  be_u32 stop;           // unregisters
  be_u32 lockonmessage;  // parameter 0xA75B9050: sent when the manager locks on
  be_u32 lockoffmessage; // parameter 0x484E208D: sent when it lets go
  be_f32 captureradius;  // parameter 0xBFD4870F: largest distance from the aiming line
  be_f32 reach;          // parameter 0x63EB903F: largest distance from the camera; 0 none
};
static_assert(sizeof(LockonComponentParams) == 40);

extern const ComponentStructDescEntry aLockonComponentStructDesc[8];

class LockonComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("lockon").Value();
  static constexpr ComponentParamBlock kParams{sizeof(LockonComponentParams), aLockonComponentStructDesc};

  LockonComponent(u32 name, ComponentContainer* owner, const void* params);
  // Leaves the manager's table.
  ~LockonComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Message(u32 msg) override;
  // Follows a movable object.
  void Update(float dt) override;
  // The saved word is always 0: a loaded target waits for its start message.
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void Register();
  void Unregister();
  void SendLockon();
  void SendLockoff();

  const V_t& GetTargetPoint() const { return mvTargetPoint; }
  f32 GetCaptureRadius() const { return mParams.captureradius; }
  f32 GetReach() const { return mParams.reach; }
  bool IsRegistered() const { return mnRegistered != 0; }

 private:
  void ComputeTargetPoint();

  u32 mnRegistered = 0;
  V_t mvTargetPoint{0, 0, 0};
  LockonComponentParams mParams;
};

using LockonComponentFactory = ComponentFactoryOf<LockonComponent>;
