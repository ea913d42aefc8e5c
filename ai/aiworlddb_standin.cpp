// STANDIN for the world database: see aiworlddb.h.
#include "ai/aiworlddb.h"

void AiWorldDb::Init(AiNpcVariables* vars) { mpVars = vars; }

void AiWorldDb::Clear() {
  AiNpcVariables* vars = mpVars;
  *this = AiWorldDb{};
  mpVars = vars;
}

void AiWorldDb::CreateListener(const V_t* at, u32 friends, u32 enemies, u32 neutral, float radius) {
  mvListenerPos = *at;
  mbHasListener = 1;
  mbListenerInBroadphase = 1;
  SetFiltersNow(friends, enemies, neutral, radius);
}

void AiWorldDb::SetFiltersNow(u32 friends, u32 enemies, u32 neutral, float radius) {
  manPendingFilter[kFriends] = friends;
  manPendingFilter[kEnemies] = enemies;
  manPendingFilter[kNeutral] = neutral;
  for (int i = 0; i < kNumSlots; ++i) manFilter[i] = manPendingFilter[i];
  mbFiltersDirty = 0;
  mfRadius = radius;
}

void AiWorldDb::Update() {
  if (mbFiltersDirty == 0) return;
  for (int i = 0; i < kNumSlots; ++i) manFilter[i] = manPendingFilter[i];
  mbFiltersDirty = 0;
}
