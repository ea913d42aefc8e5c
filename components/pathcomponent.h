// Plain paths (type "path"): an object whose instance carries a path track,
// with its bounding box, an on/off state switched by messages and kept in the
// save data, and queries on the track. Unlike a ledge it does not register
// with the path manager; the links to neighbouring paths are never set.
#pragma once

#include <cstddef>

#include "character/animtrack.h"
#include "core/crc32.h"
#include "core/snipgeom.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

// The parameter block: 16 bytes, 4 rows.
struct PathComponentParams {
  be_u32 isactive;        // active after a reset
  be_u32 createmessage;   // makes the path active
  be_u32 destroymessage;  // makes it inactive
  be_u32 type;            // read by nothing
};
static_assert(sizeof(PathComponentParams) == 16);

extern const ComponentStructDescEntry aPathComponentStructDesc[4];

class PathComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("path").Value();
  static constexpr ComponentParamBlock kParams{sizeof(PathComponentParams), aPathComponentStructDesc};
  static constexpr u32 kPrevLink = 0x1, kNextLink = 0x2, kActive = 0x4;

  PathComponent(u32 name, ComponentContainer* owner, const void* params);
  // Neighbouring paths forget this one.
  ~PathComponent() override;
  PathComponent(const PathComponent&) = delete;
  PathComponent& operator=(const PathComponent&) = delete;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The path track and its box; the active bit is left to persistence.
  void Init() override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  int IsMovable();
  // Active, the point (in the owner's frame) inside the bounds, and the
  // sphere of the radius around it meeting the path: time and squared
  // distance written.
  int TestPoint(const V_t* point, f32 radius, f32* time, f32* distance);
  // The nearest point of the whole track to the point.
  int FindClosestPoint(const V_t* point, f32* time, f32* distance);
  // The track's point at t in world space.
  void Calc(f32* t, u16* key, V_t* out);
  // The first derivative, the second derivative and the spline normal at t
  // turned into world space (no translation). A track without normals (or
  // not a spline) gives the normal as zero.
  void CalcD(f32 t, u16* key, V_t* out);
  void CalcD2(f32 t, u16* key, V_t* out);
  void CalcN(f32 t, u16* key, V_t* out);
  int RangeCheck(f32 t) const;
  f32 GetStart() const;
  f32 GetStop() const;
  // The first and the last key record (its time word first); null without
  // a track or keys.
  const AnimKey* GetStartPos() const;
  const AnimKey* GetStopPos() const;
  // 1 when the last key's x is greater than the first key's.
  int IsGoingUp() const;
  // The going-up and going-down counts go down by one (8-bit, wrapping);
  // nothing adds to them.
  void RemoveGoingUp() { --mnGoingUp; }
  void RemoveGoingDown() { --mnGoingDown; }
  PathComponent* GetNextPath() const { return (mnFlags & kNextLink) != 0 ? mpNextPath : nullptr; }
  PathComponent* GetPrevPath() const { return (mnFlags & kPrevLink) != 0 ? mpPrevPath : nullptr; }
  bool IsActive() const { return (mnFlags & kActive) != 0; }

  u32 mnFlags = 0;
  const AnimTrack* mpTrack = nullptr;
  PathComponent* mpPrevPath = nullptr;
  PathComponent* mpNextPath = nullptr;
  u8 mnGoingUp = 0;
  u8 mnGoingDown = 0;
  AABB mBounds{{1e6f, 1e6f, 1e6f}, {-1e6f, -1e6f, -1e6f}};
  PathComponentParams mParams;
};

using PathComponentFactory = ComponentFactoryOf<PathComponent>;
