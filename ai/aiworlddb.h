// The world database of one NPC: what it perceives (the player, other NPCs,
// objects) through a trigger listener around it and its vision.
//
// STANDIN for the world database: it keeps the listener's filter words, its
// radius and whether it is in the trigger broadphase, and the vision mode,
// but perceives nothing.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

struct AiNpcVariables;
namespace VM {
struct VarType;
}

// One thing an NPC perceives (an object, a person or a fixed position), as
// goals, plan actions and scripts hold it: each holder takes one lock.
//
// STANDIN for the world database's entries: the stand-in database makes
// none; an entry has a position of its own until it is told it lost it, and
// it is known to scripts (as a userdata word) while it exists.
class AiWorldDbEntry : public HeapAllocated {
 public:
  static constexpr int kMaxLive = 64;

  AiWorldDbEntry();
  ~AiWorldDbEntry();
  AiWorldDbEntry(const AiWorldDbEntry&) = delete;
  AiWorldDbEntry& operator=(const AiWorldDbEntry&) = delete;

  void Lock() { ++mnLocks; }
  void UnLock() {
    if (mnLocks > 0) --mnLocks;
  }
  // 0 once the thing it stood for is gone.
  int HasPosition() const { return mbHasPosition; }
  const V_t* GetPosition() const { return &mvPos; }

  // The word scripts see; 0 when the table of live entries was full.
  u32 ScriptWord() const { return mnScriptWord; }
  // The live entry of a userdata value, or null (a stale or made-up word).
  static AiWorldDbEntry* FromScript(const VM::VarType* v);

  s32 mnLocks = 0;
  u8 mbHasPosition = 1;
  V_t mvPos{0, 0, 0};

 private:
  u32 mnScriptWord = 0;
};

class AiWorldDb {
 public:
  // The three filter slots of the listener.
  enum FilterSlot : int { kFriends = 0, kEnemies = 1, kNeutral = 2, kNumSlots = 3 };
  // Vision modes: field-of-view test and vision matrix pairs.
  enum VisionMode : s8 { kVisionNormal = 0, kVisionSimplified = 1, kVisionSphere = 2 };

  void Init(AiNpcVariables* vars);
  // Forgets everything perceived and the listener.
  void Clear();
  void CreateListener(const V_t* at, u32 friends, u32 enemies, u32 neutral, float radius);
  // Applies pending filter words when they were changed since the last update.
  void Update();
  void InitVisionMtx() {}
  void SetVisionMode(int mode) { mnVisionMode = static_cast<s8>(mode); }
  // The listener enters and leaves the trigger broadphase.
  void ListenerAdd() { mbListenerInBroadphase = mbHasListener; }
  void ListenerRemove() { mbListenerInBroadphase = 0; }
  // Sets the pending words and applies them at once, with a new radius.
  void SetFiltersNow(u32 friends, u32 enemies, u32 neutral, float radius);

  AiNpcVariables* mpVars = nullptr;
  u32 manPendingFilter[kNumSlots] = {};
  u32 manFilter[kNumSlots] = {};
  u8 mbFiltersDirty = 0;
  u8 mbHasListener = 0;
  u8 mbListenerInBroadphase = 0;
  s8 mnVisionMode = kVisionNormal;
  float mfRadius = 0.0f;
  V_t mvListenerPos{0, 0, 0};
};
