// A trigger listener: a sphere that a moving actor (a person, the player, an
// AI world database, an attract component) carries through the trigger
// broadphase, with callbacks when it starts and stops overlapping a trigger
// whose word it matches (physics/triggermgr.h), and optionally an array of
// the triggers it overlaps now.
//
// Records come from the manager's pool of 200. The owner writes the position,
// radius and pending filter words directly, then calls UpdateAABB (after a
// move) or ApplyFilters (after a change of words).
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class TriggerComponent;
class TriggerMgrHkBroadPhaseHandle;

class TriggerListener {
 public:
  using Callback = void (*)(TriggerComponent* trigger, void* user);

  static constexpr int kMaxSlots = 3;
  static constexpr f32 kMinRadius = 0.1f;

  struct Slot {
    u32 mvFilter;        // pending word
    u32 mvActiveFilter;  // the word the pairs use
  };

  // A listener from the pool, not yet in the broadphase: radius raised to 0.1,
  // all words 0, one slot. inside (with count and capacity) may be null.
  // Null, with a message, when all 200 are in use or there is no manager.
  static TriggerListener* Create(const V_t* position, float radius, Callback enter, Callback exit, void* user,
                                 TriggerComponent** inside, int* count, int capacity);

  // Puts the listener into the broadphase: enter callbacks at once for every
  // trigger it overlaps. Nothing when it is in already.
  void Add();
  // Takes it out: exit callbacks at once for every overlap. It stays usable.
  void Remove();
  // Rewrites its box from its position and radius; pair changes are found at
  // the next TriggerMgr::Update.
  void UpdateAABB();
  // Copies each pending word to its applied word and sets the slot count (1
  // to 3); when the listener is in the broadphase it is taken out first (exit
  // callbacks with the old words) and put back after (enter callbacks with the
  // new ones).
  void ApplyFilters(int slotCount);
  // Takes it out when it is in (exit callbacks) and gives the record back to
  // the pool. Callbacks of that removal cannot add it again.
  void Destroy();
  bool IsInBroadPhase() const;

  // One matching slot of a pair: the trigger is appended to the inside array
  // (unless the array is full), then enter is called.
  void CallEnter(TriggerComponent* trigger);
  // The first entry of the trigger is removed from the inside array (the last
  // entry takes its place), then exit is called, found or not.
  void CallExit(TriggerComponent* trigger);

  V_t mvPos;
  f32 mvRadius;
  TriggerMgrHkBroadPhaseHandle* mpHandle;  // null while not in the broadphase
  // The handle that Remove is taking out, with the id of its use: when a
  // callback of that removal destroys the listener, the destruction ends the
  // handle's remaining pairs itself.
  TriggerMgrHkBroadPhaseHandle* mpLeavingHandle;
  u32 mnLeavingId;
  Callback mpfEnter;
  Callback mpfExit;
  void* mpUser;
  TriggerComponent** mapInside;
  int* mpnInside;
  int mnInsideCapacity;
  Slot maSlots[kMaxSlots];
  s32 mnSlots;
  bool mbDestroying;
};
