// STANDIN for the world database: see aiworlddb.h.
#include "ai/aiworlddb.h"

#include "script/vmobject.h"

namespace {

// The live entries; a script word is (generation << 8) | (slot + 1), so a
// word of an entry that has gone finds nothing.
AiWorldDbEntry* sapLive[AiWorldDbEntry::kMaxLive] = {};
u32 sanGeneration[AiWorldDbEntry::kMaxLive] = {};

}  // namespace

// Takes the first empty slot and raises its generation, so the new word differs from the one the
// slot's former entry had. Slot 4 at generation 3 gives (3 << 8) | 5 = 0x305.
AiWorldDbEntry::AiWorldDbEntry() {
  for (int i = 0; i < kMaxLive; ++i) {
    if (sapLive[i] != nullptr) continue;
    sapLive[i] = this;
    ++sanGeneration[i];
    mnScriptWord = ((sanGeneration[i] & 0xFFFFFFu) << 8) | static_cast<u32>(i + 1);
    return;
  }
}

AiWorldDbEntry::~AiWorldDbEntry() {
  const u32 slot = (mnScriptWord & 0xFFu) - 1;
  if (mnScriptWord != 0 && slot < kMaxLive && sapLive[slot] == this) sapLive[slot] = nullptr;
}

AiWorldDbEntry* AiWorldDbEntry::FromScript(const VM::VarType* v) {
  if (v == nullptr || v->type != VM::TYPE_USERDATA || v->value == 0) return nullptr;
  // Undoes the + 1: the low byte of 0x305 gives slot 4. A low byte of 0 wraps to 0xFFFFFFFF and
  // fails the range test below.
  const u32 slot = (v->value & 0xFFu) - 1;
  if (slot >= kMaxLive) return nullptr;
  AiWorldDbEntry* e = sapLive[slot];
  return e != nullptr && e->mnScriptWord == v->value ? e : nullptr;
}

void AiWorldDb::Init(AiNpcVariables* vars) { mpVars = vars; }

void AiWorldDb::Clear() {
  // The assignment below resets the whole database, so the NPC link is carried across it.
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

// Pending words reach manFilter here when the dirty mark is set; SetFiltersNow clears the mark
// because it has copied them already.
void AiWorldDb::Update() {
  if (mbFiltersDirty == 0) return;
  for (int i = 0; i < kNumSlots; ++i) manFilter[i] = manPendingFilter[i];
  mbFiltersDirty = 0;
}
