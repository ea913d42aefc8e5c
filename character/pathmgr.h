// The registry of the paths a person can grab: ledges and whatever else
// derives from PathISectInterface. Given a point near a person's hands, the
// manager finds the nearest registered path that accepts it; it also turns a
// path's derivative into a world direction.
//
// It lives with the persons, below the gameplay components that implement
// the paths, so that the player code can ask it for ledges. The game flow
// makes it when a mission starts and destroys it when the mission ends,
// after the city whose objects register here is gone.
#pragma once

#include "character/animtrack.h"
#include "core/crc32.h"
#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "entity/component.h"
#include "host/types.h"

class PersonLedge;

// The ledge type id, the only type the manager's search serves.
constexpr u32 kLedgePathType = Halvoran::Crc32("ledge").Value();
static_assert(kLedgePathType == 0xCEA2612Bu);

// A component whose path can be hit by a point.
class PathISectInterface : public Component {
 public:
  static constexpr u32 kActive = 0x4;  // may be hit

  PathISectInterface(u32 name, ComponentContainer* owner);
  // Unregisters; neighbouring paths forget this one.
  ~PathISectInterface() override;
  PathISectInterface(const PathISectInterface&) = delete;
  PathISectInterface& operator=(const PathISectInterface&) = delete;

  // Called by a subclass's Init: the bounds from the track's key data (when
  // there is a track) widened by the manager's margin; active non-zero sets
  // the active bit (zero never clears it); then registration. Returns what
  // PathMgr::AddPath returns (0: not registered, reported).
  int InitPath(int active, const AnimTrack* track);

  // Whether point is on the path, with the squared distance, the path's time
  // there and the times of the keys around it. The base accepts nothing.
  virtual int TestPoint(const V_t* point, f32* time, f32* distance, f32* keyStart, f32* keyEnd);
  virtual const AnimTrack* GetPath();
  // The path's point at t in world space; the base writes nothing.
  virtual void GetPosVec(f32 t, V_t* out, u16 key);
  // The ledge a person hangs from, when the path is one.
  virtual PersonLedge* GetPersonLedge() { return nullptr; }

  u32 mnFlags = 0;
  AABB mBounds{};
  PathISectInterface* mpPrevPath = nullptr;
  PathISectInterface* mpNextPath = nullptr;
};

class PathMgr {
 public:
  static constexpr int kReserve = 300;
  static constexpr int kGrowBy = 10;
  static constexpr f32 kMargin = 2.0f;

  static void Create();
  // Paths still registered are not told.
  static void Destroy();
  static bool Exists() { return mpMgr != nullptr; }
  static f32 Margin();

  // Appends the path (the other arguments are not used); 0 when there is no
  // manager or the list cannot grow.
  static int AddPath(PathISectInterface* path, const AnimTrack* track, PathISectInterface* next,
                     PathISectInterface* prev);
  // The first entry equal to path is replaced by the last; absent: nothing.
  static void RemoveInterface(PathISectInterface* path);
  // The nearest accepting path of the type (kLedgePathType, or -1 for any).
  // Outputs are written only when a path is taken.
  static PathISectInterface* ISect(const V_t* point, f32* distance, f32* time, f32* keyStart, f32* keyEnd,
                                   int typeFilter);
  // The track's first derivative at t turned by the matrix's 3-by-3 part.
  static void Calc(const AnimTrack* track, const Mtx_t* matrix, f32 t, u16* key, V_t* out);
  static void Update(float dt);
  static void Render();

  // The registered paths in list order.
  static int NumPaths();
  static PathISectInterface* GetPath(int i);

 private:
  struct Record;
  static Record* mpMgr;
};

// The box of a path track's key data (the three vectors after each key's
// time), widened by margin on every side.
AABB PathTrack_Bounds(const AnimTrack* track, f32 margin);
