#include "physics/triggermgr.h"

#include <new>
#include <utility>

#include "core/crc32.h"
#include "core/snipstring.h"
#include "host/os.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"

TriggerMgr* TriggerMgr::spTriggerMgr = nullptr;
TriggerBroadPhase* TriggerMgr::spBroadPhase = nullptr;
TriggerMgrHkBroadPhaseHandle* TriggerMgr::sapBroadPhaseObjects[kMaxBroadPhaseObjects] = {};
TriggerAABB TriggerMgr::saAABBs[kMaxBroadPhaseObjects] = {};
int TriggerMgr::scBroadPhaseObjects = 0;
MemPool TriggerMgr::sMemPoolListeners;

u32 TriggerMgrHkBroadPhaseHandle::sGroupMask = TRIGGER_GROUP_MASK;
u32 TriggerMgrHkBroadPhaseHandle::sTripMask = TRIGGER_TRIP_MASK;

namespace {

constexpr const char* kTriggerNames[kTriggerNumNames] = {
    "person",          // 0
    "explosion",       // 1
    "heat",            // 2
    "fire",            // 3
    "vehiclepos",      // 4
    "sound_explosion", // 5
    "rumble",          // 6
    "interact",        // 7
    "attract",         // 8
    "hotspot",         // 9
    "hotspot_cover",   // 10
    "worlddbentrycomponent",  // 11
    "grenade",         // 12
    "camerashake",     // 13
    "shockwave",       // 14
    "playercallback",  // 15
    "pointofinterest", // 16
    "", "", "", "", "", "", "", "", "", "",  // 17 to 26
    "enemies",         // 27
    "neutral",         // 28
    "ally",            // 29
    "player",          // 30
    "data",            // 31
};

// The tables handed out: ParseBitField takes them as arrays of pointers.
struct TriggerNameTables {
  const char* names[kTriggerNumNames];
  int crcs[kTriggerNumNames];
  constexpr TriggerNameTables() : names(), crcs() {
    for (int i = 0; i < kTriggerNumNames; ++i) {
      names[i] = kTriggerNames[i];
      crcs[i] = static_cast<int>(Halvoran::Crc32(kTriggerNames[i]).Value());
    }
  }
};
constinit TriggerNameTables sTriggerNameTables;
const char** saTriggerNames = sTriggerNameTables.names;
const int* const sTriggerNameCrcs = sTriggerNameTables.crcs;

// The tables of the manager, or the game's before there is one.
const char** Names() { return TriggerMgr::spTriggerMgr ? TriggerMgr::spTriggerMgr->mapNames : saTriggerNames; }
const int* Crcs() { return TriggerMgr::spTriggerMgr ? TriggerMgr::spTriggerMgr->mpCrcs : sTriggerNameCrcs; }

}  // namespace

const char** TriggerMgr_GetParseArrayString() { return saTriggerNames; }
const int* TriggerMgr_GetParseArrayCrc32() { return sTriggerNameCrcs; }

// ---- TriggerLifeGuard ----

TriggerLifeGuard* TriggerLifeGuard::spTop = nullptr;

void TriggerLifeGuard::Died(const void* object) {
  for (TriggerLifeGuard* guard = spTop; guard != nullptr; guard = guard->mpNext) {
    if (guard->mpObject == object) guard->mpObject = nullptr;
  }
}

// ---- TriggerMgr ----

TriggerMgr::TriggerMgr(int groupMask, int tripMask, const char** names, const int* crcs)
    : mapNames(names ? names : saTriggerNames), mpCrcs(crcs ? crcs : sTriggerNameCrcs) {
  TriggerMgrHkBroadPhaseHandle::sGroupMask = static_cast<u32>(groupMask);
  TriggerMgrHkBroadPhaseHandle::sTripMask = static_cast<u32>(tripMask);
  spBroadPhase = new TriggerBroadPhase(PairCallback, Mem_GetHeap());
  mpHandleBlock = static_cast<TriggerMgrHkBroadPhaseHandle*>(
      _Mem_Alloc(sizeof(TriggerMgrHkBroadPhaseHandle) * kMaxBroadPhaseObjects));
  if (mpHandleBlock != nullptr) {
    for (int i = 0; i < kMaxBroadPhaseObjects; ++i)
      sapBroadPhaseObjects[i] = new (&mpHandleBlock[i]) TriggerMgrHkBroadPhaseHandle();
  }
  scBroadPhaseObjects = 0;
  sMemPoolListeners.Init(kMaxListeners, sizeof(TriggerListener));
}

TriggerMgr::~TriggerMgr() {
  if (scBroadPhaseObjects > 0 || sMemPoolListeners.GetNumFree() < sMemPoolListeners.GetNumElements()) {
    OSReport("TriggerMgr::Destroy: %d handles and %d listeners still in use\n", scBroadPhaseObjects,
             sMemPoolListeners.GetNumElements() - sMemPoolListeners.GetNumFree());
  }
  // Triggers that outlive the manager are left switched off, without a
  // handle to reach back through.
  for (int i = 0; i < scBroadPhaseObjects; ++i) {
    TriggerMgrHkBroadPhaseHandle* handle = sapBroadPhaseObjects[i];
    if (handle->mnKind != TriggerMgrHkBroadPhaseHandle::kKindTrigger || handle->mpOwner == nullptr) continue;
    auto* trigger = static_cast<TriggerComponent*>(handle->mpOwner);
    trigger->mpHandle = nullptr;
    trigger->mpLeavingHandle = nullptr;
    trigger->mnOn = 0;
  }
  delete spBroadPhase;
  spBroadPhase = nullptr;
  for (TriggerMgrHkBroadPhaseHandle*& handle : sapBroadPhaseObjects) handle = nullptr;
  Mem_Free(mpHandleBlock);
  mpHandleBlock = nullptr;
  scBroadPhaseObjects = 0;
  sMemPoolListeners.Destroy();
}

TriggerMgr* TriggerMgr::Create(int groupMask, int tripMask, const char** names, const int* crcs) {
  if (spTriggerMgr != nullptr) return spTriggerMgr;
  auto* mgr = new TriggerMgr(groupMask, tripMask, names, crcs);
  if (mgr == nullptr) return nullptr;
  if (spBroadPhase == nullptr || mgr->mpHandleBlock == nullptr || sMemPoolListeners.GetNumElements() == 0) {
    OSReport("TriggerMgr::Create: no memory for the trigger broadphase\n");
    delete mgr;
    return nullptr;
  }
  spTriggerMgr = mgr;
  return mgr;
}

void TriggerMgr::Destroy() {
  delete spTriggerMgr;
  spTriggerMgr = nullptr;
}

void TriggerMgr::Update(float dt) {
  if (spTriggerMgr == nullptr || !(dt > 0.0f)) return;
  spBroadPhase->UpdateAabbs(reinterpret_cast<TriggerBroadPhaseHandle* const*>(sapBroadPhaseObjects), saAABBs,
                            scBroadPhaseObjects);
}

void TriggerMgr::PairCallback(const TriggerBroadPhasePair& pair, bool begun) {
  if (begun) {
    TriggerMgrHkBroadPhaseHandle::DoEnterCallbacks(pair);
  } else {
    TriggerMgrHkBroadPhaseHandle::DoExitCallbacks(pair);
  }
}

u32 TriggerMgr::ParseCollisionFilterStr(const char* text) {
  return static_cast<u32>(ParseBitField(text, Names(), kTriggerNumNames));
}

u32 TriggerMgr::ParseCollisionFilterCrc32(const int* crcs, int n) {
  return static_cast<u32>(ParseBitField(crcs, n, Crcs(), kTriggerNumNames));
}

void TriggerMgr::ParseCollisionFilterToStr(u32 word, char* out) {
  BitField2String(static_cast<int>(word), out, Names(), kTriggerNumNames);
}

// ---- TriggerMgrHkBroadPhaseHandle ----

TriggerMgrHkBroadPhaseHandle* TriggerMgrHkBroadPhaseHandle::Create(int kind, void* owner) {
  if (TriggerMgr::spTriggerMgr == nullptr) {
    OSReport("TriggerMgrHkBroadPhaseHandle::Create: no trigger manager\n");
    return nullptr;
  }
  if (TriggerMgr::scBroadPhaseObjects >= TriggerMgr::kMaxBroadPhaseObjects) {
    OSReport("TriggerMgrHkBroadPhaseHandle::Create: all %d trigger handles are in use; refused\n",
             TriggerMgr::kMaxBroadPhaseObjects);
    return nullptr;
  }
  const int slot = TriggerMgr::scBroadPhaseObjects++;
  TriggerMgrHkBroadPhaseHandle* handle = TriggerMgr::sapBroadPhaseObjects[slot];
  handle->mnId = TriggerMgr::spBroadPhase->NewId();
  handle->mnKind = kind;
  handle->mbInBroadPhase = false;
  handle->mnSlot = slot;
  handle->mpOwner = owner;
  handle->mbDestroying = false;
  TriggerMgr::saAABBs[slot] = TriggerAABB{};
  return handle;
}

void TriggerMgrHkBroadPhaseHandle::Destroy() {
  if (mnId == 0) return;
  // Asked again from one of its own exit callbacks (its owner going away):
  // the pairs left end now; the outer call frees the slot.
  if (mbDestroying) {
    RemoveFromBroadPhase();
    return;
  }
  mbDestroying = true;
  RemoveFromBroadPhase();

  // The slots stay dense: the last handle in use takes this one's slot with
  // its box, and this object is parked at the last slot for reuse.
  const int last = --TriggerMgr::scBroadPhaseObjects;
  const int slot = mnSlot;
  TriggerMgrHkBroadPhaseHandle* moved = TriggerMgr::sapBroadPhaseObjects[last];
  TriggerMgr::sapBroadPhaseObjects[slot] = moved;
  TriggerMgr::saAABBs[slot] = TriggerMgr::saAABBs[last];
  moved->mnSlot = slot;
  TriggerMgr::sapBroadPhaseObjects[last] = this;
  mnSlot = last;
  mnId = 0;
  mnKind = 0;
  mpOwner = nullptr;
  mbDestroying = false;
}

void TriggerMgrHkBroadPhaseHandle::AddToBroadPhase() {
  if (mbDestroying || mnId == 0 || TriggerMgr::spBroadPhase == nullptr) return;
  TriggerMgr::spBroadPhase->AddObject(this, TriggerMgr::saAABBs[mnSlot]);
}

void TriggerMgrHkBroadPhaseHandle::RemoveFromBroadPhase() {
  FinishExits(this);
  if (TriggerMgr::spBroadPhase != nullptr) TriggerMgr::spBroadPhase->RemoveObject(this);
}

TriggerAABB* TriggerMgrHkBroadPhaseHandle::GetAABB() { return &TriggerMgr::saAABBs[mnSlot]; }

TriggerAABB TriggerMgrHkBroadPhaseHandle::SphereBox(const V_t& centre, f32 radius) {
  return TriggerAABB{{centre.x - radius, centre.y - radius, centre.z - radius, 0},
                     {centre.x + radius, centre.y + radius, centre.z + radius, 0}};
}

namespace {

struct PairSides {
  TriggerMgrHkBroadPhaseHandle* listenerHandle;
  TriggerMgrHkBroadPhaseHandle* triggerHandle;
  TriggerListener* listener;
  TriggerComponent* trigger;
  u32 listenerId;
  u32 triggerId;

  // Both sides are still the objects the pair was made of, owners included.
  bool Live() const {
    return listener != nullptr && trigger != nullptr && listenerHandle->Serves(listener, listenerId) &&
           triggerHandle->Serves(trigger, triggerId);
  }
};

PairSides SidesOf(const TriggerBroadPhasePair& pair) {
  auto* a = static_cast<TriggerMgrHkBroadPhaseHandle*>(pair.mpA);
  auto* b = static_cast<TriggerMgrHkBroadPhaseHandle*>(pair.mpB);
  u32 idA = pair.mnIdA;
  u32 idB = pair.mnIdB;
  if (a->mnKind != TriggerMgrHkBroadPhaseHandle::kKindListener) {
    std::swap(a, b);
    std::swap(idA, idB);
  }
  // Owners are read only from handles still in the pair's use.
  PairSides sides{a, b, nullptr, nullptr, idA, idB};
  if (a->mnId == idA && b->mnId == idB && a->mnKind == TriggerMgrHkBroadPhaseHandle::kKindListener &&
      b->mnKind == TriggerMgrHkBroadPhaseHandle::kKindTrigger) {
    sides.listener = static_cast<TriggerListener*>(a->mpOwner);
    sides.trigger = static_cast<TriggerComponent*>(b->mpOwner);
  }
  return sides;
}

}  // namespace

TriggerMgrHkBroadPhaseHandle::ExitInFlight TriggerMgrHkBroadPhaseHandle::saExitsInFlight[kMaxExitsInFlight];
int TriggerMgrHkBroadPhaseHandle::snExitsInFlight = 0;

// For each slot of the listener, first to last: heard when the slot's word
// and the trigger's share a group bit and a trip bit. A callback may end the
// pair, switch the trigger off or destroy either side: the walk stops as soon
// as the pair is no longer what it was. The pair keeps the number of enters
// heard, counted before each call so that an end inside the call knows it.
void TriggerMgrHkBroadPhaseHandle::DoEnterCallbacks(const TriggerBroadPhasePair& pair) {
  const PairSides sides = SidesOf(pair);
  if (!sides.Live()) return;
  u32 heard = 0;
  for (int slot = 0; slot < sides.listener->mnSlots && slot < TriggerListener::kMaxSlots; ++slot) {
    const u32 x = sides.listener->maSlots[slot].mvActiveFilter & sides.trigger->mvActiveFilter;
    if ((x & sGroupMask) == 0 || (x & sTripMask) == 0) continue;
    TriggerMgr::spBroadPhase->SetPairData(pair, ++heard);
    sides.listener->CallEnter(sides.trigger);
    if (!sides.Live() || !TriggerMgr::spBroadPhase->HasPair(pair)) return;
  }
}

// One exit for each enter the pair had: the slots that matched then (words
// change only while a handle is out of the broadphase, so they match now).
// While they are heard the pair is in flight, so that a side going away in
// one of them can hear the rest first (FinishExits).
void TriggerMgrHkBroadPhaseHandle::DoExitCallbacks(const TriggerBroadPhasePair& pair) {
  PairSides sides = SidesOf(pair);
  if (!sides.Live() || pair.mnData == 0) return;
  if (snExitsInFlight == kMaxExitsInFlight) {
    // Nested too deep to be tracked: heard while both sides live.
    for (u32 i = 0; i < pair.mnData && sides.Live(); ++i) sides.listener->CallExit(sides.trigger);
    return;
  }
  const int at = snExitsInFlight++;
  saExitsInFlight[at] = ExitInFlight{pair, pair.mnData};
  while (saExitsInFlight[at].remaining > 0 && sides.Live()) {
    --saExitsInFlight[at].remaining;
    sides.listener->CallExit(sides.trigger);
  }
  --snExitsInFlight;
}

void TriggerMgrHkBroadPhaseHandle::FinishExits(const TriggerMgrHkBroadPhaseHandle* handle) {
  for (int i = snExitsInFlight - 1; i >= 0; --i) {
    const PairSides sides = SidesOf(saExitsInFlight[i].pair);
    if (!sides.Live() || (sides.listenerHandle != handle && sides.triggerHandle != handle)) continue;
    while (saExitsInFlight[i].remaining > 0 && sides.Live()) {
      --saExitsInFlight[i].remaining;
      sides.listener->CallExit(sides.trigger);
    }
  }
}
