// The world database of one NPC: what it perceives (the player, other NPCs,
// objects) through a trigger listener around it and its vision.
//
// STANDIN for the world database: it keeps the listener's filter words, its
// radius and whether it is in the trigger broadphase, and the vision mode,
// but perceives nothing.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

struct AiNpcVariables;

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
