#include "physics/triggerlistener.h"

#include <new>

#include "core/asanpoison.h"
#include "host/os.h"
#include "physics/triggermgr.h"

namespace {

// A record back in the pool is poisoned past the pool's free link, so that a
// listener used after its destruction is reported under AddressSanitizer.
[[maybe_unused]] constexpr u32 kPoolLinkBytes = 8;

void PoisonRecord([[maybe_unused]] void* record, [[maybe_unused]] bool poison) {
#if BRISVANE_ASAN
  u8* body = static_cast<u8*>(record) + kPoolLinkBytes;
  const u32 size = sizeof(TriggerListener) - kPoolLinkBytes;
  if (poison) {
    ASAN_POISON_MEMORY_REGION(body, size);
  } else {
    ASAN_UNPOISON_MEMORY_REGION(body, size);
  }
#endif
}

}  // namespace

TriggerListener* TriggerListener::Create(const V_t* position, float radius, Callback enter, Callback exit, void* user,
                                         TriggerComponent** inside, int* count, int capacity) {
  if (TriggerMgr::spTriggerMgr == nullptr) {
    OSReport("TriggerListener::Create: no trigger manager\n");
    return nullptr;
  }
  void* record = TriggerMgr::sMemPoolListeners.AllocDataPage();
  if (record == nullptr) {
    OSReport("TriggerListener::Create: all %d trigger listeners are in use; refused\n", TriggerMgr::kMaxListeners);
    return nullptr;
  }
  PoisonRecord(record, false);
  auto* listener = new (record) TriggerListener;
  listener->mvPos = position != nullptr ? *position : V_t{0, 0, 0};
  listener->mvRadius = radius > kMinRadius ? radius : kMinRadius;
  listener->mpHandle = nullptr;
  listener->mpLeavingHandle = nullptr;
  listener->mnLeavingId = 0;
  listener->mpfEnter = enter;
  listener->mpfExit = exit;
  listener->mpUser = user;
  listener->mapInside = inside;
  listener->mpnInside = count;
  listener->mnInsideCapacity = capacity > 0 ? capacity : 0;
  for (Slot& slot : listener->maSlots) slot = Slot{0, 0};
  listener->mnSlots = 1;
  listener->mbDestroying = false;
  return listener;
}

bool TriggerListener::IsInBroadPhase() const { return mpHandle != nullptr && mpHandle->IsInBroadPhase(); }

void TriggerListener::Add() {
  if (mbDestroying || mpHandle != nullptr) return;
  TriggerMgrHkBroadPhaseHandle* handle =
      TriggerMgrHkBroadPhaseHandle::Create(TriggerMgrHkBroadPhaseHandle::kKindListener, this);
  if (handle == nullptr) return;
  mpHandle = handle;
  *handle->GetAABB() = TriggerMgrHkBroadPhaseHandle::SphereBox(mvPos, mvRadius);
  handle->AddToBroadPhase();
}

// The handle is let go before its exits run, so a callback that adds the
// listener again gets a handle of its own.
void TriggerListener::Remove() {
  TriggerMgrHkBroadPhaseHandle* handle = mpHandle;
  if (handle == nullptr) return;
  mpHandle = nullptr;
  mpLeavingHandle = handle;
  mnLeavingId = handle->mnId;
  TriggerLifeGuard guard(this);
  handle->Destroy();
  if (guard.Alive()) mpLeavingHandle = nullptr;
}

void TriggerListener::UpdateAABB() {
  if (mpHandle != nullptr) *mpHandle->GetAABB() = TriggerMgrHkBroadPhaseHandle::SphereBox(mvPos, mvRadius);
}

void TriggerListener::ApplyFilters(int slotCount) {
  TriggerMgrHkBroadPhaseHandle* handle = mpHandle;
  const bool readd = !mbDestroying && handle != nullptr && handle->IsInBroadPhase();
  if (readd) {
    TriggerLifeGuard guard(this);
    handle->RemoveFromBroadPhase();  // exits with the old words
    if (!guard.Alive()) return;
  }
  for (Slot& slot : maSlots) slot.mvActiveFilter = slot.mvFilter;
  mnSlots = slotCount < 1 ? 1 : (slotCount > kMaxSlots ? kMaxSlots : slotCount);
  // An exit callback may have removed the listener meanwhile.
  if (readd && mpHandle == handle && !mbDestroying) handle->AddToBroadPhase();
}

// Exits the listener still owes are heard first, then its pairs end; no
// callback reaches it afterwards.
void TriggerListener::Destroy() {
  if (mbDestroying) return;
  mbDestroying = true;
  TriggerLifeGuard::Died(this);
  TriggerMgrHkBroadPhaseHandle* handle = mpHandle;
  mpHandle = nullptr;
  if (handle != nullptr) handle->Destroy();
  TriggerMgrHkBroadPhaseHandle* leaving = mpLeavingHandle;
  if (leaving != nullptr && leaving->Serves(this, mnLeavingId)) {
    leaving->Destroy();  // the removal under way: its remaining pairs end now
    leaving->mpOwner = nullptr;
  }
  this->~TriggerListener();
  TriggerMgr::sMemPoolListeners.DeletePage(this);
  PoisonRecord(this, true);
}

void TriggerListener::CallEnter(TriggerComponent* trigger) {
  // A full array keeps what it holds; the callback still runs.
  if (mapInside != nullptr && mpnInside != nullptr && *mpnInside >= 0 && *mpnInside < mnInsideCapacity) {
    mapInside[(*mpnInside)++] = trigger;
  }
  if (mpfEnter != nullptr) mpfEnter(trigger, mpUser);
}

void TriggerListener::CallExit(TriggerComponent* trigger) {
  if (mapInside != nullptr && mpnInside != nullptr) {
    const int count = *mpnInside < mnInsideCapacity ? *mpnInside : mnInsideCapacity;
    for (int i = 0; i < count; ++i) {
      if (mapInside[i] == trigger) {
        mapInside[i] = mapInside[count - 1];
        *mpnInside = count - 1;
        break;
      }
    }
  }
  if (mpfExit != nullptr) mpfExit(trigger, mpUser);
}
