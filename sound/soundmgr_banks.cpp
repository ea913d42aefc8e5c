// The sound manager's banks: the list in least-recently-loaded order and the
// budget of bank memory that loading keeps to by freeing the oldest banks.
#include "core/dynarray.h"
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

}  // namespace Halvoran::Sound
