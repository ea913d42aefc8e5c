// The sound manager's banks: the list in least-recently-loaded order, the
// budget of bank memory that loading keeps to by freeing the oldest banks, and
// the swap event groups of the event project.
#include "core/dynarray.h"
#include "host/audio/audiokit.h"
#include "host/os.h"
#include "script/vm.h"
#include "sound/soundbank.h"
#include "sound/sounddesc.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

namespace {

// The budget when no settings are loaded: the descriptor's default.
constexpr s32 kDefaultBankBudget = 512000;

}  // namespace

int SoundMgr::GetNumBanks() const { return mpBanks != nullptr ? DynArray_NumElements(mpBanks) : 0; }

SoundBank* SoundMgr::GetBankAt(int i) const { return *static_cast<SoundBank**>(DynArray_Element(mpBanks, i)); }

SoundBank* SoundMgr::GetBank(Crc32 name) const {
  for (int i = 0; i < GetNumBanks(); ++i) {
    if (GetBankAt(i)->GetName() == name) return GetBankAt(i);
  }
  return nullptr;
}

void SoundMgr::AddBank(Crc32 name, bool streamed, bool alwaysLoaded, const char* folder, const char* file) {
  if (mpBanks == nullptr) return;
  SoundHeapScope scope(mpHeap);
  auto* bank = new SoundBank(name, streamed, alwaysLoaded, folder, file);
  if (bank != nullptr && !DynArray_Add(mpBanks, &bank)) delete bank;
}

// Removes the bank from the list, keeping the order of the others.
void SoundMgr::RemoveBank(SoundBank* bank) {
  const int n = GetNumBanks();
  int at = 0;
  while (at < n && GetBankAt(at) != bank) ++at;
  if (at == n) return;
  for (int i = at; i + 1 < n; ++i) *static_cast<SoundBank**>(DynArray_Element(mpBanks, i)) = GetBankAt(i + 1);
  mpBanks->count = n - 1;
}

void SoundMgr::MoveBankToEnd(SoundBank* bank) {
  RemoveBank(bank);
  // The element just freed is reused: this never needs memory.
  DynArray_Add(mpBanks, &bank);
}

void SoundMgr::LoadBank(Crc32 name) {
  SoundBank* bank = GetBank(name);
  if (bank == nullptr) return;
  SoundHeapScope scope(mpHeap);
  if (bank->GetState() == SoundBank::kStateNotLoaded) {
    if (!bank->IsStreamed()) mvBankMemoryInUse += bank->GetFileSize();
    const s32 budget = mpSettings != nullptr ? mpSettings->soundbankmem.get() : kDefaultBankBudget;
    // Oldest first, banks nobody holds make room; with none left the budget
    // is exceeded rather than the load refused.
    while (mvBankMemoryInUse > static_cast<u32>(budget < 0 ? 0 : budget)) {
      SoundBank* victim = nullptr;
      for (int i = 0; i < GetNumBanks() && victim == nullptr; ++i) {
        SoundBank* candidate = GetBankAt(i);
        if (candidate->GetRefCount() < 1 && candidate->GetState() != SoundBank::kStateNotLoaded) victim = candidate;
      }
      if (victim == nullptr) break;
      if (!victim->IsStreamed()) mvBankMemoryInUse -= victim->GetFileSize();
      victim->Free();
    }
  }
  MoveBankToEnd(bank);
  bank->Load();
}

void SoundMgr::UnloadBank(Crc32 name) {
  SoundBank* bank = GetBank(name);
  if (bank == nullptr) return;
  SoundHeapScope scope(mpHeap);
  // Its size was counted only while it was loading or loaded; taking it off
  // otherwise would wrap the count and make every later load evict all.
  if (!bank->IsStreamed() && bank->GetState() != SoundBank::kStateNotLoaded)
    mvBankMemoryInUse -= bank->GetFileSize();
  bank->Unload();
  bank->Free();
  RemoveBank(bank);
  delete bank;
}

int SoundMgr::IsAllSwpBankLoaded() const {
  for (int i = 0; i < GetNumBanks(); ++i) {
    const SoundBank* bank = GetBankAt(i);
    if (bank->IsEventProject() && bank->GetSwapGroupState() == SoundBank::kSwapLoading) return 0;
  }
  return 1;
}

// Groups are addressed by their position in the "sfxeventgroups" list (the
// static groups a project loads with it by their "index" field).
void SoundMgr::HandleEventGroup(int group, int load, VM::VMObject* callback) {
  SoundBank* bank = nullptr;
  for (int i = 0; i < GetNumBanks() && bank == nullptr; ++i) {
    if (GetBankAt(i)->IsEventProject()) bank = GetBankAt(i);
  }
  if (bank == nullptr) return;
  FMOD::EventProject* project = bank->GetEventProject();
  if (project == nullptr) {
    OSReport("SoundMgr::HandleEventGroup: the event project is not loaded; group 0x%08x is not %s\n",
             static_cast<u32>(group), load ? "loaded" : "freed");
    return;
  }
  // A disc without the "sfxeventgroups" list has no groups of its own to
  // load or free: the project's data all came with it. Group 0 (every group
  // that is not static, as a mission's end frees them) is then none at all;
  // a named group is asked for in vain.
  const SfxEventGroupsDesc* groups = SoundDesc_FindEventGroups();
  if (groups == nullptr) {
    if (group != 0) {
      OSReportDetail("SoundMgr::HandleEventGroup: the disc lists no event groups; group 0x%08x is not %s\n",
               static_cast<u32>(group), load ? "loaded" : "freed");
    }
    return;
  }
  const int count = groups->numGroups <= static_cast<u32>(kMaxEventGroups) ? static_cast<int>(groups->numGroups.get())
                                                                            : kMaxEventGroups;
  if (group == 0) {
    for (int i = 0; i < count; ++i) {
      if (groups->groups[i].isStatic) continue;
      FMOD::EventGroup* eventGroup = nullptr;
      project->getGroupByIndex(i, false, &eventGroup);
      VM::Assert(eventGroup != nullptr,
                 "We got null group, and that means your sndbnk.ddf is not matching up with the sound data!");
      // A group the project does not have is skipped.
      if (eventGroup != nullptr) eventGroup->freeEventData(nullptr, true);
    }
    return;
  }
  int at = 0;
  while (at < count && groups->groups[at].name != static_cast<u32>(group)) ++at;
  if (at == count) return;
  FMOD::EventGroup* eventGroup = nullptr;
  project->getGroupByIndex(at, false, &eventGroup);
  if (eventGroup == nullptr) {
    OSReport("SoundMgr::HandleEventGroup: the event project has no group %d (0x%08x)\n", at,
             static_cast<u32>(group));
    return;
  }
  if (load) {
    eventGroup->loadEventData(0, FMOD_EVENT_DATA_NONBLOCKING);
    bank->LoadSwapGroupData(eventGroup, callback);
  } else {
    eventGroup->freeEventData(nullptr, true);
  }
}

}  // namespace Halvoran::Sound
