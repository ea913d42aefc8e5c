// The sound manager's groups: registration in the four fixed slots, lookups by
// bit and by name, and the walks over the registered groups of a mask.
#include <bit>

#include "core/crc32.h"
#include "core/dynarray.h"
#include "host/os.h"
#include "sound/soundgroup.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

namespace {

struct KnownGroup {
  u32 id;
  u32 slot;
};
constexpr KnownGroup kKnownGroups[] = {
    {SoundGroup::kSfxId, 0},
    {SoundGroup::kSfxUiId, 1},
    {SoundGroup::kMusicId, 2},
    {SoundGroup::kDialogId, 3},
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '|'; }

}  // namespace

u32 SoundMgr::SlotOfBit(u32 bit) { return static_cast<u32>(std::popcount(bit - 1)); }

void SoundMgr::RegisterGroup(Crc32 name, const char* category) {
  if (GetGroupByName(name) != nullptr || mpHeap == nullptr) return;
  // Only the four groups have a slot. Any other name would take a slot past
  // the four of the table: it is refused instead.
  const KnownGroup* known = nullptr;
  for (const KnownGroup& group : kKnownGroups) {
    if (group.id == name.Value()) known = &group;
  }
  if (known == nullptr) {
    OSReport("SoundMgr::RegisterGroup: group 0x%08x is none of sfx, sfxui, music and dialog; not registered\n",
             name.Value());
    return;
  }
  SoundHeapScope scope(mpHeap);
  const u32 bit = 1u << known->slot;
  auto* group = new SoundGroup(name, bit, category);
  if (group == nullptr) return;
  mapGroups[known->slot] = group;
  ++mnGroupCount;
  mvRegisteredGroupMask |= bit;
}

u32 SoundMgr::GetGroupBit(const char* text) const {
  u32 mask = 0;
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0';) {
    while (*p != '\0' && IsSeparator(*p)) ++p;
    const char* word = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    if (p == word) continue;
    if (const SoundGroup* group = GetGroupByName(Crc32(word, static_cast<u32>(p - word), true)))
      mask |= group->GetBit();
  }
  return mask;
}

SoundGroup* SoundMgr::GetGroupByBit(u32 bit) const {
  // The slot is the index of a single bit; no bit, or one past the slots, has no group.
  if (bit == 0) return nullptr;
  const u32 slot = SlotOfBit(bit);
  return slot < static_cast<u32>(kGroupSlots) ? mapGroups[slot] : nullptr;
}

SoundGroup* SoundMgr::GetGroupByName(Crc32 name) const {
  // Groups registered out of order leave empty slots before theirs: every
  // slot is looked at, and empty ones are passed over.
  for (SoundGroup* group : mapGroups) {
    if (group != nullptr && group->GetName() == name) return group;
  }
  return nullptr;
}

void SoundMgr::SetGroupVolumeCB(float volume, u32 slot) {
  if (slot < static_cast<u32>(kGroupSlots) && mapGroups[slot] != nullptr) mapGroups[slot]->SetVolume(volume);
}

void SoundMgr::PauseGroupCB(u32 slot) {
  if (slot < static_cast<u32>(kGroupSlots) && mapGroups[slot] != nullptr) mapGroups[slot]->Pause();
}

void SoundMgr::ResumeGroupCB(u32 slot) {
  if (slot < static_cast<u32>(kGroupSlots) && mapGroups[slot] != nullptr) mapGroups[slot]->Resume();
}

void SoundMgr::SetGroupVolume(u32 mask, float volume) {
  GroupMaskBitCallback(mask, [this, volume](u32 slot) { SetGroupVolumeCB(volume, slot); });
}

void SoundMgr::SetGlobalVolumeFactor(float factor) {
  for (SoundGroup* group : mapGroups) {
    if (group != nullptr) group->SetGlobalVolumeFactor(factor);
  }
}

void SoundMgr::ResumeGroup(u32 mask) {
  GroupMaskBitCallback(mask, [this](u32 slot) { ResumeGroupCB(slot); });
}

void SoundMgr::EnableDucking(int enable) {
  for (int i = 0; i < DynArray_NumElements(mpDuckers); ++i)
    (*static_cast<SoundDucker**>(DynArray_Element(mpDuckers, i)))->SetDisabled(enable ? 0 : 1);
}

}  // namespace Halvoran::Sound
