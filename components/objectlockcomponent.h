// Object locks keep their object alive with two container locks: a message
// lock, taken and dropped by messages and kept in the saved state, and a
// distance lock, held while player 1 is near. The container is not deleted
// while either is held, and the component is dead when it holds neither.
// The game flow drops every object lock at once when a mission is deleted,
// when the title ends and when the game is destroyed.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The parameter block: 32 bytes, 8 rows.
struct ObjectLockComponentParams {
  be_u32 isactive;        // the message lock is held after a reset
  be_u32 lockmessage;     // 0xD21B0463
  be_u32 unlockmessage;   // 0xD050838C
  be_u32 usedistance;     // 0x7EE6FD34: the distance rule runs
  be_f32 lockdistance;    // 0xD39C6DD9: taken when player 1 is nearer
  be_f32 releasedistance; // 0x12E16620: dropped when player 1 is farther
  be_f32 nearrelease;     // 0x06DADD3B: beyond it (within the release distance) the delay runs
  be_f32 releasedelay;    // 0xE8329589: seconds beyond the near release distance before the drop
};
static_assert(sizeof(ObjectLockComponentParams) == 32 && offsetof(ObjectLockComponentParams, releasedelay) == 28);

extern const ComponentStructDescEntry aObjectLockComponentStructDesc[8];

class ObjectLockComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("objectlock").Value();
  static constexpr ComponentParamBlock kParams{sizeof(ObjectLockComponentParams), aObjectLockComponentStructDesc};
  static constexpr u32 kMessageLock = 1;
  static constexpr u32 kDistanceLock = 2;

  ObjectLockComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The lock message takes the message lock, else the unlock message drops it.
  void Message(u32 msg) override;
  // The base update, then the distance rule measured from player 1 when the
  // rule is on (no player 1: the rule waits).
  void Update(float dt) override;
  int IsDead() override { return (mnFlags & (kMessageLock | kDistanceLock)) == 0 ? 1 : 0; }
  // Saved: the message lock (0 or 1); the distance lock is not saved.
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // Each takes or drops its one lock. A drop can delete the container and
  // this component with it: nothing touches the component after a drop.
  void MessageLock() { TakeLock(kMessageLock); }
  void MessageUnlock() { DropLock(kMessageLock); }
  void DistanceLock() { TakeLock(kDistanceLock); }
  void DistanceUnlock() { DropLock(kDistanceLock); }
  // The distance lock, then the message lock.
  void ForceUnlock();

  // The distance rule for player 1 at `player`: taken nearer than the lock
  // distance; dropped farther than the release distance, or after the
  // release delay spent beyond a (positive) near release distance.
  void DistanceRule(const V_t& player, float dt);

  u32 mnFlags = 0;
  f32 mfTimer = 0.0f;  // seconds spent beyond the near release distance
  ObjectLockComponentParams mParams;

 private:
  void TakeLock(u32 bit);
  void DropLock(u32 bit);
};

using ObjectLockComponentFactory = ComponentFactoryOf<ObjectLockComponent>;

// Drops the distance lock, then the message lock, of every object lock
// component, depth list by depth list in list order.
void ObjectLockComponent_ForceUnlockAll();
