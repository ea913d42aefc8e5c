#include "stream/icsstr.h"

#include "core/snipheap.h"
#include "physics/havokphysics.h"
#include "stream/streamstandin.h"

namespace {

void QueueRead(IcsStr* entry, const StreamStandInRecord* record) {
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
  if (const StreamStandInRecord* record = StreamStandIn_FindOffered(kType, nameId)) QueueRead(entry, record);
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
  StreamStandIn_OfferRecord(IcsStr::kType, nameId, record, size);
  const StreamStandInRecord* offered = StreamStandIn_FindOffered(IcsStr::kType, nameId);
  auto* waiting = static_cast<IcsStr*>(StreamStandIn_FindEntry(nameId, IcsStr::kType));
  if (offered != nullptr && waiting != nullptr && waiting->mpData == nullptr) QueueRead(waiting, offered);
}

// The records themselves are the callers'.
void IcsStr_ResetRecords() { StreamStandIn_ForgetOffered(IcsStr::kType); }

namespace {

CollisionShapeRef* RequestCollisionShape(u32 nameId, int locked, unsigned priority) {
  return IcsStr::Create(nameId, locked, priority);
}

}  // namespace

void IcsStr_InstallShapeSource() { CollisionShape_SetSource(RequestCollisionShape); }
