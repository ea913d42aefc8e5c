// The collision-shape entry: the collision record of one name id (the
// elements of a city's "%s_i" stream file, stream data type 6, or a record of
// a loaded dataset) and the physics shape built from it when it has arrived.
// The physical component types take one reference each from their Init and
// give it back with their body (PhysicalBody_Delete). Components see it as a
// CollisionShapeRef.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"
#include "physics/collisionshaperef.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

class IcsStr : public StreamDataEntry, public CollisionShapeRef {
 public:
  static constexpr u8 kType = STREAM_TYPE_COLLISION;

  // The shared entry of the name id (the common create protocol); a new
  // entry has no shape and zero shape information. A dataset record is
  // resolved at once. Null when no stream file and no dataset holds it.
  static IcsStr* Create(unsigned nameId, int locked, unsigned priority);
  // Drops the shape.
  ~IcsStr() override;

  // The first resolve makes the entry ready and builds the shape from the
  // record (null for a record that fails its checks, and for a dataset
  // record, whose size the database does not give), keeping its centre of
  // mass and the diagonal of its inertia. A reload does nothing.
  void Resolve(int reloaded) override;

  void ReleaseShape() override { Delete(0); }

 private:
  IcsStr(u32 nameId, int locked, u32 priority) : StreamDataEntry(nameId, kType, locked, priority) {}
};

// Makes these entries the physical components' source of collision shapes
// (installed at start-up).
void IcsStr_InstallShapeSource();
