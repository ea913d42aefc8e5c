#include "stream/icsstr.h"

#include "core/sniphash.h"
#include "core/snipheap.h"
#include "physics/havokphysics.h"
#include "stream/streamstandin.h"

namespace {

constexpr u32 kBuckets = 61;

struct OfferedRecord : HeapAllocated {
  const void* data;
  u32 size;
};

HashTab* spRecords = nullptr;  // name id -> OfferedRecord*

const OfferedRecord* FindRecord(u32 nameId) {
  return spRecords ? static_cast<const OfferedRecord*>(HashTab_Find(spRecords, nameId)) : nullptr;
}

void QueueRead(IcsStr* entry, const OfferedRecord* record) {
  entry->mpData = const_cast<void*>(record->data);
  entry->mnSize = record->size;
  StreamStandIn_QueueRead(entry);
}

}  // namespace

IcsStr* IcsStr::Create(unsigned nameId, int, unsigned) {
  if (StreamDataEntry* found = StreamStandIn_FindEntry(nameId, kType)) {
    ++found->mnRefCount;
    return static_cast<IcsStr*>(found);
  }
  auto* entry = new IcsStr(nameId);
  if (entry == nullptr) return nullptr;
  StreamStandIn_EnterEntry(entry);
  if (const OfferedRecord* record = FindRecord(nameId)) QueueRead(entry, record);
  return entry;
}

IcsStr::~IcsStr() {
  if (mpShape != nullptr) mpShape->removeReference();
  mpShape = nullptr;
}

void IcsStr::Resolve(int) {
  if (mpShape != nullptr || mpData == nullptr) return;
  hkVector4 centre;
  hkMatrix3 inertia;
  inertia.setIdentity();
  mpShape = HavokPhysics::CreateShapeFromStream(mpData, mnSize, &centre, &inertia);
  if (mpShape == nullptr) return;
  mvCentreOfMass = HavokPhysics::FromKitVector(centre);
  mvInertia = V_t{inertia(0, 0), inertia(1, 1), inertia(2, 2)};
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
}

void IcsStr_AddRecord(u32 nameId, const void* record, u32 size) {
  if (spRecords == nullptr) spRecords = HashTab_New(kBuckets);
  if (spRecords == nullptr) return;
  auto* offered = static_cast<OfferedRecord*>(HashTab_Find(spRecords, nameId));
  if (offered == nullptr) {
    offered = new OfferedRecord;
    if (offered == nullptr) return;
    HashTab_Insert(spRecords, nameId, offered);
  }
  offered->data = record;
  offered->size = size;
  auto* waiting = static_cast<IcsStr*>(StreamStandIn_FindEntry(nameId, IcsStr::kType));
  if (waiting != nullptr && waiting->mpData == nullptr) QueueRead(waiting, offered);
}

void IcsStr_ResetRecords() {
  if (spRecords == nullptr) return;
  // The records themselves are the callers'.
  HashTab_Call(spRecords, [](HashTab*, u32, void* value, void*) { delete static_cast<OfferedRecord*>(value); },
               nullptr);
  HashTab_Delete(spRecords);
  spRecords = nullptr;
}

namespace {

CollisionShapeRef* RequestCollisionShape(u32 nameId, int locked, unsigned priority) {
  return IcsStr::Create(nameId, locked, priority);
}

}  // namespace

void IcsStr_InstallShapeSource() { CollisionShape_SetSource(RequestCollisionShape); }
