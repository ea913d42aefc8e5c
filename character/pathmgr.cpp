/*
 * Keeps one global list of paths and searches it for the path nearest to a point. A path enters
 * the list through InitPath, which first computes its bounds, and leaves it in its destructor.
 * ISect asks each path of the wanted type through its virtual TestPoint and keeps the closest
 * answer. The manager must exist before paths are initialised, or they stay unregistered; without
 * one the other calls fall back to defaults or do nothing.
 */
#include "character/pathmgr.h"

#include "character/animkeys.h"
#include "character/pathtrack.h"
#include "core/heapvector.h"
#include "core/snipheap.h"
#include "host/os.h"

// The manager and its list live in the engine's heaps.
struct PathMgr::Record : HeapAllocated {
  // Borrowed pointers: deleting the record frees the list, not the paths.
  HeapVector<PathISectInterface*> paths;
  f32 margin = kMargin;
};

PathMgr::Record* PathMgr::mpMgr = nullptr;

AABB PathTrack_Bounds(const AnimTrack* track, f32 margin) {
  // Starts inside out, so the first key sets both corners; a track without keys keeps a box that
  // holds no point.
  AABB box{{1e6f, 1e6f, 1e6f}, {-1e6f, -1e6f, -1e6f}};
  const u32 keys = track->numKeys.get();
  for (u32 i = 0; i < keys; ++i) {
    const auto* words = reinterpret_cast<const be_f32*>(AnimTrack_Key(track, i));
    for (int v = 0; v < 3; ++v) {
      for (int c = 0; c < 3; ++c) {
        // Word 0 is the key's time, so vector 2, component 1 is word 8. The last word read is 9,
        // so a key needs at least ten words.
        const f32 x = words[1 + 3 * v + c].get();
        f32& lo = c == 0 ? box.min.x : c == 1 ? box.min.y : box.min.z;
        f32& hi = c == 0 ? box.max.x : c == 1 ? box.max.y : box.max.z;
        if (x < lo) lo = x;
        if (x > hi) hi = x;
      }
    }
  }
  box.min = V_t{box.min.x - margin, box.min.y - margin, box.min.z - margin};
  box.max = V_t{box.max.x + margin, box.max.y + margin, box.max.z + margin};
  return box;
}

PathISectInterface::PathISectInterface(u32 name, ComponentContainer* owner) : Component(name, owner) {}

PathISectInterface::~PathISectInterface() {
  // The list holds raw pointers, so a path left in it would be called by ISect after its death.
  PathMgr::RemoveInterface(this);
  if (mpNextPath != nullptr) mpNextPath->mpPrevPath = nullptr;
  if (mpPrevPath != nullptr) mpPrevPath->mpNextPath = nullptr;
}

int PathISectInterface::InitPath(int active, const AnimTrack* track) {
  // Without a track the bounds stay the empty box, which holds no point.
  mBounds = track != nullptr ? PathTrack_Bounds(track, PathMgr::Margin())
                             : AABB{{1e6f, 1e6f, 1e6f}, {-1e6f, -1e6f, -1e6f}};
  if (active != 0) mnFlags |= kActive;
  // Call this once per path: AddPath does not look for duplicates, and the destructor removes a
  // single entry.
  const int added = PathMgr::AddPath(this, track, nullptr, nullptr);
  if (added == 0) OSReport("PathMgr: a path of type 0x%08X could not be registered\n", GetType());
  return added;
}

int PathISectInterface::TestPoint(const V_t*, f32*, f32*, f32*, f32*) { return 0; }

const AnimTrack* PathISectInterface::GetPath() { return nullptr; }

void PathISectInterface::GetPosVec(f32, V_t*, u16) {}

void PathMgr::Create() {
  // A second call keeps the present manager and its registered paths.
  if (mpMgr != nullptr) return;
  auto* mgr = new Record();
  if (mgr == nullptr) {
    OSReport("PathMgr: no memory for the path manager; no path can be registered\n");
    return;
  }
  // Short of room for the usual number the list grows as paths come.
  mgr->paths.reserve(kReserve);
  mpMgr = mgr;
}

void PathMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
}

f32 PathMgr::Margin() { return mpMgr != nullptr ? mpMgr->margin : kMargin; }

int PathMgr::AddPath(PathISectInterface* path, const AnimTrack*, PathISectInterface*, PathISectInterface*) {
  if (mpMgr == nullptr) return 0;
  HeapVector<PathISectInterface*>& paths = mpMgr->paths;
  // A full list of 300 asks for room for 310; if that fails, the path is refused and the list
  // stays as it was.
  if (paths.size() == paths.capacity() && !paths.reserve(paths.capacity() + kGrowBy)) return 0;
  return paths.push_back(path) ? 1 : 0;
}

void PathMgr::RemoveInterface(PathISectInterface* path) {
  // A path that outlives the manager has no registry to leave.
  if (mpMgr == nullptr) return;
  HeapVector<PathISectInterface*>& paths = mpMgr->paths;
  for (u32 i = 0; i < paths.size(); ++i) {
    if (paths[i] != path) continue;
    // Filling the gap from the end avoids shifting but changes the order: removing B from A, B, C,
    // D leaves A, D, C. An index given to GetPath may therefore name another path afterwards.
    paths[i] = paths.back();
    paths.pop_back();
    return;
  }
}

PathISectInterface* PathMgr::ISect(const V_t* point, f32* distance, f32* time, f32* keyStart, f32* keyEnd,
                                   int typeFilter) {
  if (typeFilter != static_cast<int>(kLedgePathType) && typeFilter != -1) return nullptr;
  if (mpMgr == nullptr) return nullptr;
  PathISectInterface* best = nullptr;
  f32 bestDist = 0, bestTime = 0, bestStart = 0, bestEnd = 0;
  for (PathISectInterface* path : mpMgr->paths) {
    if (typeFilter != -1 && path->GetType() != static_cast<u32>(typeFilter)) continue;
    // TestPoint takes time before distance, the reverse of this function's own order. It gets the
    // caller's outputs as scratch space, so a farther path tested later can overwrite them; the
    // best values are kept aside and put back after the loop.
    if (path->TestPoint(point, time, distance, keyStart, keyEnd) == 0) continue;
    // Squared distances are enough for comparing. On a tie the path earlier in the list stays.
    if (best != nullptr && !(*distance < bestDist)) continue;
    best = path;
    bestDist = *distance;
    bestTime = *time;
    bestStart = *keyStart;
    bestEnd = *keyEnd;
  }
  if (best != nullptr) {
    *distance = bestDist;
    *time = bestTime;
    *keyStart = bestStart;
    *keyEnd = bestEnd;
  }
  return best;
}

void PathMgr::Calc(const AnimTrack* track, const Mtx_t* matrix, f32 t, u16* key, V_t* out) {
  const V_t d = PathTrack_Derivative(track, t, key);
  Mtx_MulV3(matrix, &d, out);
}

void PathMgr::Update(float) {}

void PathMgr::Render() {}

int PathMgr::NumPaths() { return mpMgr != nullptr ? static_cast<int>(mpMgr->paths.size()) : 0; }

PathISectInterface* PathMgr::GetPath(int i) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  return mpMgr != nullptr && i >= 0 && i < NumPaths() ? mpMgr->paths[static_cast<u32>(i)] : nullptr;
}
