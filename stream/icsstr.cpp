/*
 * Turns the collision record of a stream entry into a physics shape and keeps the shape's centre
 * of mass and inertia beside it. Create shares entries by name id, Resolve builds the shape once,
 * and the destructor gives back the entry's reference. Components reach all this through the
 * source function installed at the end.
 */
#include "stream/icsstr.h"

#include "core/db.h"
#include "physics/havokphysics.h"
#include "stream/streammgr.h"

IcsStr* IcsStr::Create(unsigned nameId, int locked, unsigned priority) {
  return CreateShared<IcsStr>(
      nameId, locked, [&] { return new IcsStr(nameId, locked, priority); },
      [](IcsStr* entry) {
        entry->mvFlags |= FLAG_LOADED | FLAG_RESOLVED | FLAG_READY;
        entry->Resolve(0);
      });
}

IcsStr::~IcsStr() {
  if (mpShape != nullptr) mpShape->removeReference();
  mpShape = nullptr;
}

void IcsStr::Resolve(int reloaded) {
  if (reloaded || mpShape != nullptr || mpData == nullptr) return;
  // Set before the build, so an entry whose shape could not be built still counts as ready, with
  // mpShape null.
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
  hkVector4 centre;
  hkMatrix3 inertia;
  inertia.setIdentity();
  // A record of a loaded dataset has no read size: its room in the dataset
  // bounds it.
  const u32 bytes = IsDatasetData() ? DB_RecordBytes(mpData) : mnSize;
  const char* file = IsDatasetData() ? DB_RecordFileName(mpData) : StreamMgr::GetFileName(mpFile);
  mpShape = HavokPhysics::CreateShapeFromStream(mpData, bytes, &centre, &inertia, mvId,
                                                file != nullptr ? file : "(a loaded dataset)");
  if (mpShape == nullptr) return;
  mvCentreOfMass = HavokPhysics::FromKitVector(centre);
  // Off-diagonal terms are dropped.
  mvInertia = V_t{inertia(0, 0), inertia(1, 1), inertia(2, 2)};
}

namespace {

CollisionShapeRef* RequestCollisionShape(u32 nameId, int locked, unsigned priority) {
  return IcsStr::Create(nameId, locked, priority);
}

}  // namespace

void IcsStr_InstallShapeSource() { CollisionShape_SetSource(RequestCollisionShape); }
