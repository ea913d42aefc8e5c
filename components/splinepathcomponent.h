// Spline paths: world objects whose instance carries a path track that
// persons walk or balance along. The component projects positions onto the
// spline, gives its tangent, and, as a person moves past the middle of the
// spline, picks the best of the splines connected at that end (the one just
// below the person, else the nearest), so that a person walks from one spline
// onto the next. It answers ledge-grab questions about the ends of connected
// splines too. Messages switch a spline on and off; the save data keeps that.
#pragma once

#include <cstddef>

#include "character/animtrack.h"
#include "character/splinepath.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The parameter block: 28 bytes, 7 rows.
struct SplinePathComponentParams {
  be_u32 isactive;                           // 0x28A5A514: active from the start
  be_u32 onmessage;                          // 0x8B630753: makes the spline active
  be_u32 offmessage;                         // 0xD14A8998: makes it inactive
  be_ref<ComponentListHeader> startsplines;  // 0xAE72A393: container ids connected at the first key
  be_ref<ComponentListHeader> endsplines;    // 0xD2F554E3: container ids connected at the last key
  be_u32 grabstart;                          // 0x91C25719: the start can be grabbed as a ledge end
  be_u32 grabend;                            // 0x3AD6EE2E: the end can be grabbed as a ledge end
};
static_assert(sizeof(SplinePathComponentParams) == 28 && offsetof(SplinePathComponentParams, grabend) == 24);

extern const ComponentStructDescEntry aSplinePathComponentStructDesc[7];

class SplinePathComponent : public Component, public SplinePath {
 public:
  static constexpr u32 kType = SplinePath::kType;
  static constexpr ComponentParamBlock kParams{sizeof(SplinePathComponentParams), aSplinePathComponentStructDesc};
  static constexpr u16 kActive = 0x1;
  // A candidate may lie this far above the person and still hold it.
  static constexpr f32 kBelowTolerance = 0.15f;

  SplinePathComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Active from the parameter; the path track.
  void Init() override;
  // The on message activates; then, on its own, the off message deactivates.
  void Message(u32 msg) override;
  // Saved: the flags word.
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  // The active bit from the parameter; the other bits kept.
  void PersistenceReset() override;

  ComponentContainer* SplineContainer() override { return GetOwner(); }
  SplinePath* FindNearestSpline(const V_t* position, u16& key, f32* time, V_t* out) override;
  f32 GetSplinePosition(V_t* position, u16& key) override;
  f32 GetSplineTangent(V_t* out, f32 t, u16& key) override;
  f32 GetDistanceToSpline(const V_t& position) override;

  // The spline's world point at t.
  void GetPosVec(f32 t, V_t* out, u16 key);
  // The grabbable end nearer to the position: the start when it may be
  // grabbed and lies within 1 m across, else the end.
  void GetLedgePosition(const V_t& position, V_t& point, V_t& direction, f32);
  // The first grabbable end within radius of the position, of this spline
  // (unless skipOwnEnds; never while the person is level with it) and of its
  // active connections; null when none.
  SplinePathComponent* TestLedgeGrab(const V_t& position, V_t& point, V_t& direction, f32 radius, int skipOwnEnds);

  // A debug aid: each listed container's spline drawn in world space as a
  // line strip of 16 points from its first to its last key time, purple
  // when it is active and red when not (the caller's view is current).
  static void PrintConnections(const ComponentListHeader* containerIds);

  bool IsActive() const { return (mnFlags & kActive) != 0; }
  const AnimTrack* GetTrack() const { return mpTrack; }
  f32 StartTime() const;
  f32 EndTime() const;

  SplinePathComponentParams mParams;
  const AnimTrack* mpTrack = nullptr;
  u16 mnFlags = 0;

 private:
  // The active spline path of a connected container id, with a track.
  static SplinePathComponent* Connected(u32 containerId);
  V_t ToLocal(const V_t& position) const;
  // The world point at t, moving the key cursor.
  V_t WorldPoint(f32 t, u16* key) const;
  // The nearest point over the whole track; false when none is found.
  bool Closest(const V_t& position, f32* time, f32* distance) const;
  V_t UnitDerivative(f32 t) const;
  // Whether the end at time t grabs: within radius of the position.
  bool EndGrabs(const V_t& position, f32 t, bool start, f32 radius, V_t& point, V_t& direction);
};

using SplinePathComponentFactory = ComponentFactoryOf<SplinePathComponent>;
