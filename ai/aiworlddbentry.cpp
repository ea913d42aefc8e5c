// The world database's entries: the shared pool, locking, the script
// handles and what an entry knows of its thing.
#include <cmath>
#include <cstring>
#include <new>

#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "ai/aiworlddb.h"
#include "ai/aiworlddbentrycomponent.h"
#include "ai/hotspotcomponent.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "core/mempool.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "script/vmobject.h"

namespace {

MemPool* spPool = nullptr;
// The pool's records by index while they are out of the pool, and a
// generation per index: a script handle is (generation << 9) | (index + 1).
AiWorldDbEntry* sapLive[AiWorldDbEntry::kPoolSize] = {};
// MemPoolDestroy leaves the generations as they are, so a handle from a destroyed pool does not
// match a record of the next one.
u32 sanGeneration[AiWorldDbEntry::kPoolSize] = {};
int snLive = 0;

// Nine bits hold index + 1 (1 to 400) and leave 23 for the generation. Index 4 at generation 3
// gives (3 << 9) | 5 = 1541.
constexpr u32 kIndexBits = 9;
constexpr u32 kIndexMask = (1u << kIndexBits) - 1;
static_assert(AiWorldDbEntry::kPoolSize < static_cast<int>(kIndexMask));

}  // namespace

void AiWorldDbEntry::MemPoolCreate() {
  if (spPool != nullptr) return;
  spPool = new MemPool(kPoolSize, static_cast<int>(sizeof(AiWorldDbEntry)));
}

void AiWorldDbEntry::MemPoolDestroy() {
  if (spPool == nullptr) return;
  // Records still held (by a script that never unlocked them) die with the pool.
  for (AiWorldDbEntry*& e : sapLive) e = nullptr;
  snLive = 0;
  delete spPool;
  spPool = nullptr;
}

bool AiWorldDbEntry::MemPoolExists() { return spPool != nullptr; }

int AiWorldDbEntry::NumLive() { return snLive; }

// Works the index out from the address: two record sizes past the base is index 2. Gives -1
// without a pool, between record starts or outside the 400 records, which UnLock and ScriptWord
// take as not a pool record.
int AiWorldDbEntry::PoolIndex() const {
  if (spPool == nullptr) return -1;
  const auto* base = static_cast<const u8*>(spPool->GetData());
  const auto offset = reinterpret_cast<const u8*>(this) - base;
  if (offset < 0 || offset % static_cast<long>(sizeof(AiWorldDbEntry)) != 0) return -1;
  const long index = offset / static_cast<long>(sizeof(AiWorldDbEntry));
  return index < kPoolSize ? static_cast<int>(index) : -1;
}

AiWorldDbEntry* AiWorldDbEntry::Alloc() {
  if (spPool == nullptr) return nullptr;
  void* page = spPool->AllocDataPage();
  if (page == nullptr) return nullptr;
  // Construction in place resets what a former user left, the lock count included; the raised
  // generation below makes that user's handles fail.
  auto* e = new (page) AiWorldDbEntry();
  const int index = e->PoolIndex();
  sapLive[index] = e;
  ++sanGeneration[index];
  ++snLive;
  return e;
}

// The record starts without a lock, and UnLock is what gives it back, so a caller that just drops
// the pointer keeps one of the 400 records out of use until the pool is destroyed.
AiWorldDbEntry* AiWorldDbEntry::Create(s8 kind, float range, const void* id, void* thing) {
  AiWorldDbEntry* e = Alloc();
  if (e == nullptr) return nullptr;
  e->mnKind = kind;
  e->mfRange = range;
  e->mpId = id;
  e->mpThing = thing;
  return e;
}

AiWorldDbEntry* AiWorldDbEntry::Create(s8 kind, float range, const void* id, const V_t* position) {
  // The cast picks the overload with a void pointer; a bare nullptr would fit both and not
  // compile.
  AiWorldDbEntry* e = Create(kind, range, id, static_cast<void*>(nullptr));
  if (e == nullptr) return nullptr;
  e->mvPos = *position;
  e->mnFlags = kFlagByPosition | kFlagTransient;
  return e;
}

void AiWorldDbEntry::UnLock() {
  // The count is unsigned: taking one from 0 would wrap it to 65535 and hold the record.
  if (mnLocks > 0) --mnLocks;
  if (mnLocks != 0) return;
  if ((mnFlags2 & kFlag2InDatabase) != 0) {
    OSReport("AiWorldDbEntry::UnLock - Error, the last lock of an entry its database still links went; kept\n");
    // Puts back the database's own lock, so its list does not link a freed record.
    mnLocks = 1;
    return;
  }
  mnFlags |= kFlagReturned;
  const int index = PoolIndex();
  if (index < 0 || sapLive[index] != this) return;  // not a pool record, or already back
  // Cleared before the page goes back, so a script handle can no longer reach the record.
  sapLive[index] = nullptr;
  --snLive;
  this->~AiWorldDbEntry();
  spPool->DeletePage(this);
}

int AiWorldDbEntry::ScriptLock() {
  if (mnScriptLocks >= kMaxScriptLocks) return 0;
  ++mnScriptLocks;
  Lock();
  return 1;
}

int AiWorldDbEntry::ScriptUnLock() {
  if (mnScriptLocks == 0) return 0;
  // Lowered before UnLock, which may give the record back; the object must not be touched after
  // that call.
  --mnScriptLocks;
  UnLock();
  return 1;
}

PersonSim* AiWorldDbEntry::Person() const {
  if (mnKind != kPerson || (mnFlags & kFlagByPosition) != 0 || mpThing == nullptr) return nullptr;
  auto* body = static_cast<PersonSim*>(mpThing);
  // The pointer is tested before anything reads through it, since the body may have been deleted
  // while the entry was held.
  return PersonSimMgr::IsLive(body) ? body : nullptr;
}

HotspotComponent* AiWorldDbEntry::Hotspot() const {
  if (mnKind != kHotspot || (mnFlags & kFlagByPosition) != 0 || mpThing == nullptr) return nullptr;
  auto* hotspot = static_cast<HotspotComponent*>(mpThing);
  return HotspotComponent::IsLive(hotspot) ? hotspot : nullptr;
}

AiWorldDbEntryComponent* AiWorldDbEntry::Marker() const {
  if (mnKind != kWorldDbEntryComponent || (mnFlags & kFlagByPosition) != 0 || mpThing == nullptr) return nullptr;
  auto* marker = static_cast<AiWorldDbEntryComponent*>(mpThing);
  return AiWorldDbEntryComponent::IsLive(marker) ? marker : nullptr;
}

const V_t* AiWorldDbEntry::GetPosition() const {
  switch (mnKind) {
    case kExplosion:
      // Only a position entry has a stored position; an explosion made by
      // pointer has none to give.
      return (mnFlags & kFlagByPosition) != 0 ? &mvPos : nullptr;
    case kPerson:
      // A linked body gives its current place, not a copy, so the pointer is good while the body
      // exists. An entry by position has no body and falls through to mvPos; a deleted body gives
      // null.
      if (PersonSim* body = Person()) return &body->mvPos;
      return (mnFlags & kFlagByPosition) != 0 ? &mvPos : nullptr;
    case kHotspot:
      if (HotspotComponent* hotspot = Hotspot()) return hotspot->GetPersonPos();
      return nullptr;
    case kWorldDbEntryComponent:
      return Marker() != nullptr ? &mvPos : nullptr;
    default:
      return nullptr;
  }
}

float AiWorldDbEntry::GetSpeed() const {
  const PersonSim* body = Person();
  if (body == nullptr) return 0.0f;
  const V_t& v = body->mvVel;
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

VM::VMObject* AiWorldDbEntry::GetTalmyrTable() const {
  if (AiWorldDbEntryComponent* marker = Marker()) {
    ComponentContainer* owner = marker->GetOwner();
    return owner != nullptr ? owner->GetTalmyrTable() : nullptr;
  }
  PersonSim* body = Person();
  return body != nullptr ? body->GetTalmyrTable() : nullptr;
}

AiSpatialReader* AiWorldDbEntry::GetSpatialReader() const {
  if (mnKind == kSpatialReader) return static_cast<AiSpatialReader*>(mpThing);
  const PersonSim* body = Person();
  if (body == nullptr) return nullptr;
  // Players count from 1 and readers from 0: player 1 uses reader 0.
  if (body->mnPlayer > 0) return AiSpatialMgr::PlayerReader(body->mnPlayer - 1);
  TalmyrObject* owner = body->mpOwner;
  return owner != nullptr && owner->IsTalmyrType(static_cast<int>(AiNpc::kTalmyrTypeId)) ? static_cast<AiNpc*>(owner)
                                                                                        : nullptr;
}

int AiWorldDbEntry::TstObj() const {
  if ((mnFlags & kFlagByPosition) != 0) {
    u32 first;
    static_assert(sizeof first == sizeof mvPos.x);
    // Takes the bits, not the float value: +0.0 is all zero bits and means gone, while -0.0 is
    // 0x80000000 and still counts as linked.
    std::memcpy(&first, &mvPos.x, sizeof first);
    return first != 0 ? 1 : 0;
  }
  return mpThing != nullptr ? 1 : 0;
}

u32 AiWorldDbEntry::ScriptWord() const {
  const int index = PoolIndex();
  if (index < 0 || sapLive[index] != this) return 0;
  return (sanGeneration[index] << kIndexBits) | static_cast<u32>(index + 1);
}

AiWorldDbEntry* AiWorldDbEntry::FromScript(const VM::VarType* v) {
  if (v == nullptr || v->type != VM::TYPE_USERDATA || v->value == 0) return nullptr;
  const u32 slot = (v->value & kIndexMask) - 1;
  if (slot >= static_cast<u32>(kPoolSize)) return nullptr;
  AiWorldDbEntry* e = sapLive[slot];
  // ScriptWord's shift drops the top 9 generation bits, so the stored generation is cut to the
  // same 23 bits here. Without the mask, handles would fail once a generation passed 8388607.
  return e != nullptr && (v->value >> kIndexBits) == (sanGeneration[slot] & (0xFFFFFFFFu >> kIndexBits)) ? e
                                                                                                        : nullptr;
}
