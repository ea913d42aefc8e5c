// A camera rail: a spline placed in the world that the rail camera moves
// along. The component holds the spline of its object's instance record and
// answers the rail camera's queries in world space: the rail point nearest a
// position, the rail's current time as a fraction of its span, and the point
// at a fraction. Between queries its current time glides toward the time last
// found nearest at `movespeed` ticks a second, so the camera slides along the
// rail instead of jumping.
//
// A rail object without a spline track (no instance record, no type-24
// entry, or keys the nearest search cannot read) answers with the object's
// own position and a time of 0.
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

struct AnimTrack;

struct RailCameraComponentParams {
  be_u32 isactive;
  be_u32 startmessage;  // resets the rail and switches it on
  be_u32 stopmessage;   // switches it off
  be_f32 unused12;      // parameter 0x20349034: kept, read by nothing
  be_f32 unused16;      // parameter 0x8619D141: kept, read by nothing
  be_f32 movespeed;     // ticks a second
  be_f32 offsetscale;   // parameter 0x69230A24: a script offset over this is a fraction of the rail
};
static_assert(sizeof(RailCameraComponentParams) == 28);

extern const ComponentStructDescEntry aRailCameraComponentStructDesc[7];

class RailCameraComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("railcamera").Value();
  static constexpr ComponentParamBlock kParams{sizeof(RailCameraComponentParams), aRailCameraComponentStructDesc};

  RailCameraComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Message(u32 msg) override;
  void Update(float dt) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  // The rail point at the current time after a nearest search for pos (the
  // first search after a reset snaps the current time to the nearest).
  void GetClosestPosition(V_t* out, const V_t* pos);
  // The nearest search for pos, then the current time over the span.
  float GetClosestTime(const V_t* pos);
  // The rail point at fraction × span.
  void GetPositionAtTime(V_t* out, float fraction);
  // The nearest search alone; the state is untouched. False without a rail.
  bool FindClosestPoint(const V_t* pos, float* time, float* distance) const;
  // The rail point (world space) at a time in ticks with the caller's cursor.
  void CalcPosition(float* time, u16* cursor, V_t* out) const;
  // Current and target time unset: the next query snaps.
  void ResetRail();
  // Takes the spline track of bytes bytes as the rail (Init gives it the
  // instance record's); a track that does not check out, or one of a key
  // type the nearest search cannot read, leaves the component without one.
  void SetRail(const AnimTrack* track, u64 bytes);

  const RailCameraComponentParams& GetParams() const { return mParams; }
  const AnimTrack* GetRail() const { return mpRail; }
  float GetCurrentTime() const { return mfCurrentTime; }
  float GetTargetTime() const { return mfTargetTime; }
  int IsActive() const { return mnActive; }
  // Last key's time minus the first's; 0 without a rail.
  float GetSpan() const;

 private:
  void Search(const V_t* pos);

  RailCameraComponentParams mParams;
  const AnimTrack* mpRail = nullptr;
  u16 mnCursor = 0;
  s32 mnActive = 0;
  f32 mfCurrentTime = -1.0f;
  f32 mfTargetTime = -1.0f;
};

using RailCameraComponentFactory = ComponentFactoryOf<RailCameraComponent>;

// The rail of the world object named id, or null (no object, or no rail on it).
RailCameraComponent* RailCameraComponent_Find(u32 id);
