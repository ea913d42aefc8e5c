// The collision-shape entry: the collision record of one name id (the
// entries of a city's _i stream file, stream data type 6) and the physics
// shape built from it when the record arrives. The physical component types
// take one reference each from their Init and give it back with their body
// (PhysicalBody_Delete). Components see it as a CollisionShapeRef.
//
// Until world streaming exists the records come from the stand-in below, as
// the stream files would deliver them.
//
// STANDIN for the stream manager's delivery of collision records.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"
#include "physics/collisionshaperef.h"
#include "stream/streamdataentry.h"

class IcsStr : public StreamDataEntry, public CollisionShapeRef {
 public:
  static constexpr u8 kType = 6;

  // The entry of the name id with one more reference; a new entry has no
  // shape and zero shape information and asks for its record. Null only when
  // there is no memory.
  static IcsStr* Create(unsigned nameId, int locked, unsigned priority);
  // Drops the shape.
  ~IcsStr() override;

  // Builds the shape from the record (null for a record that fails its
  // checks) and keeps its centre of mass and the diagonal of its inertia.
  void Resolve(int reloaded) override;

  void ReleaseShape() override { Delete(0); }

  u32 mnSize = 0;  // bytes of the record at mpData

 private:
  explicit IcsStr(u32 nameId) : StreamDataEntry(nameId, kType) {}
};

// The stand-in's collision records: the record of a name id (it must lie in
// the arena and stay valid while entries use it). An entry already waiting
// for that name id gets its read queued; reads complete with
// StreamStandIn_CompleteReads.
void IcsStr_AddRecord(u32 nameId, const void* record, u32 size);
// Forgets the records (entries keep what they have).
void IcsStr_ResetRecords();

// Makes these entries the physical components' source of collision shapes
// (installed at start-up).
void IcsStr_InstallShapeSource();
