// The lock-on manager: lets the player lock the aim onto objects that carry
// a lock-on target (lockoncomponent.h). Each frame while the player aims the
// slingshot it casts a ray from the active camera through the aim point on
// the screen, picks the registered target nearest that ray within its reach
// and capture radius and in plain view, tells it that it is locked and turns
// the view toward it over a few frames. The lock is dropped when the target
// is no longer under the aim or the player keeps steering too long, and no
// new lock is taken for a moment afterwards.
//
// One instance, made and destroyed by the game world root with the other
// game managers.
#pragma once

#include <cstddef>

#include "core/snipheap.h"
#include "host/bigendian.h"
#include "host/types.h"

class LockonComponent;
class PlayerInput;

// "lockonmgr": 12 bytes.
struct LockOnMgrDesc {
  be_f32 timetoleavewithoutlockon;  // seconds after a lock ends without a new one
  be_f32 timetowaitforplayerinput;  // seconds of steering that drop a lock
  be_f32 timetomovetotarget;        // the view turns 0.1 / this of the way each update
};
static_assert(sizeof(LockOnMgrDesc) == 12);

bool LockOnMgrDesc_Register();

class LockOnMgr : public HeapAllocated {
 public:
  static constexpr int kMaxTargets = 20;
  // The visibility ray's filter word.
  static constexpr unsigned kVisibilityFilter = 46;

  static void Create();
  static void Destroy();
  // The index of the new target; -1 when the table is full (reported) or
  // there is no manager.
  static int AddLockonTarget(LockonComponent* target);
  // Drops the lock on it without a lock-off message, then takes it out.
  static void RemoveLockonTarget(LockonComponent* target);
  // The frame step while aiming; aim x and y are screen fractions 0..1.
  static void Update(float dt, PlayerInput* input, float aimX, float aimY);

  static LockOnMgr* mpMgr;

  s32 mnTargets = 0;
  LockonComponent* mapTargets[kMaxTargets] = {};
  LockonComponent* mpCurrent = nullptr;
  f32 mfTimer = 0;
  // The "lockonmgr" record (or the defaults), found at its first use.
  const LockOnMgrDesc* mpDesc = nullptr;

 private:
  const LockOnMgrDesc& Desc();
  void UpdateInternal(float dt, PlayerInput* input, float aimX, float aimY);
  void DropLock();
};
