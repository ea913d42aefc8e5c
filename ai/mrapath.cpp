#include "ai/mrapath.h"

#include <cmath>
#include <new>

#include "ai/maparea.h"
#include "core/mempool.h"

namespace {

float Dist2D(const V_t& a, const V_t& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The sector's portal at a slot, in the sector's own cell.
const MapAreaPortalNew* SlotPortal(const MapAreaData* area, const MapAreaSectorNew* s, u32 slot, u16* index) {
  if (slot >= s->portalCount) return nullptr;
  const u16 i = MapSector_PortalIndices(s)[slot].get();
  if (index != nullptr) *index = i;
  return MapArea_Portal(area, i);
}

u32 SlotNeighbour(const MapAreaSectorNew* s, u32 slot) {
  return slot < s->portalCount ? MapSector_Neighbours(s)[slot].get() : kMapAreaNoSector;
}

}  // namespace

MRAPath* MRAPath::Create() {
  MemPool* pool = MapCellMgr::mpRequestPool;
  void* page = pool != nullptr ? pool->AllocDataPage() : nullptr;
  return page != nullptr ? new (page) MRAPath() : nullptr;
}

void MRAPath::Destroy(MRAPath* request) {
  if (request == nullptr) return;
  request->~MRAPath();
  if (MapCellMgr::mpRequestPool != nullptr) MapCellMgr::mpRequestPool->DeletePage(request);
}

MRAPath::Node MRAPath::ResetNode() {
  Node n{};
  n.sector = kMapAreaNoSector;
  n.parentSector = kMapAreaNoSector;
  n.depth = 1;
  n.g = n.f = 1e6f;
  return n;
}

// A node is a portal crossed one way: the portal (its index in its cell's
// portal array: the same index in two cells is two portals) left from one
// sector. The crossing back is another node, so that a way back through a
// portal never takes the place of the way forward that the path is built on.
bool MRAPath::SamePortal(const Node& a, const Node& b) { return a.portal == b.portal && a.sector == b.sector; }

void MRAPath::Setup(AStarPath* path, u8 maximum, u32 startSector, u32 goalSector, const V_t* startPoint,
                    const V_t* goalPoint) {
  mpPath = path;
  // The result index is a signed byte.
  mnMaximum = maximum > 127 ? 127 : maximum;
  mnStartSector = startSector;
  mnGoalSector = goalSector;
  mvStart = *startPoint;
  mvGoal = *goalPoint;
  mnState = kStart;
  mnOpen = mnClosed = 0;
  mnCursor = 0;
  mbComplete = 0;
  mnResultIndex = -1;
  mCurrent = mCandidate = ResetNode();
  mnStatus = 0;
  // A path array of no entry can hold no path (and the depth test would
  // divide by zero).
  if (startSector == kMapAreaNoSector || goalSector == kMapAreaNoSector || path == nullptr || maximum == 0) {
    mnState = kFail;
  } else if (startSector == goalSector) {
    mnState = kSameSector;
  }
}

int MRAPath::CalculateCost(const V_t* a, const V_t* b, const MapAreaPortalNew* portal, float* costA, float* costB) {
  const V_t e1 = MapPortal_A(portal);
  const V_t e2 = MapPortal_B(portal);
  const float len = Dist2D(*a, *b);
  float s = 0, t = 0;
  if (Segment2D_x_Segment2D(a->x, a->z, b->x, b->z, e1.x, e1.z, e2.x, e2.z, &s, &t) != 0) {
    *costA = len * s;
    *costB = len - *costA;
    // t is a fraction along the portal (0 when the points make none).
    return t > 0.0f ? (t < 1.0f ? static_cast<int>(t * 65535.0f) : 65535) : 0;
  }
  const float a1 = Dist2D(e1, *a), b1 = Dist2D(e1, *b);
  const float a2 = Dist2D(e2, *a), b2 = Dist2D(e2, *b);
  if (a1 + b1 < a2 + b2) {
    *costA = a1;
    *costB = b1;
    return 0;
  }
  *costA = a2;
  *costB = b2;
  return 65535;
}

void MRAPath::Update(int budget) {
  mbExpansionReady = 0;
  while (budget > 0) {
    switch (mnState) {
      case kFail:
        Finish(kStatusDone | kStatusFailed | kStatusResult);
        return;
      case kBuild:
        StepBuild();
        return;
      case kSameSector:
        Finish(kStatusDone | kStatusResult);
        return;
      case kBuilt:
        return;
      default:
        Step();
        break;
    }
    --budget;
  }
}

void MRAPath::Step() {
  switch (mnState) {
    case kStart: StepStart(); break;
    case kPop: StepPop(); break;
    case kCheck: StepCheck(); break;
    case kExpand: StepExpand(); break;
    case kMerge: StepMerge(); break;
    case kClose: StepClose(); break;
    default: break;
  }
}

void MRAPath::StepStart() {
  const MapAreaData* area = nullptr;
  const MapAreaSectorNew* start = MapArea_GetSector(mnStartSector, &area);
  if (start == nullptr || MapArea_GetSector(mnGoalSector) == nullptr) {
    mnState = kFail;
    return;
  }
  for (u32 i = 0; i < start->portalCount; ++i) {
    u16 index = 0;
    const MapAreaPortalNew* portal = SlotPortal(area, start, i, &index);
    if (portal == nullptr || portal->closed.get() != 0) continue;
    // More open portals than the open list holds: the rest are left out, as
    // later candidates are.
    if (mnOpen >= kOpenMax) break;
    Node n = ResetNode();
    n.sector = mnStartSector;
    n.slot = static_cast<u8>(i);
    n.portal = index;
    float h = 0;
    n.crossing = static_cast<u16>(CalculateCost(&mvStart, &mvGoal, portal, &n.g, &h));
    n.f = n.g + h;
    maOpen[mnOpen++] = n;
  }
  mnState = kPop;
}

void MRAPath::StepPop() {
  if (mnOpen == 0) {
    mnState = kFail;
    return;
  }
  int best = 0;
  float bestF = 1e6f;
  for (int i = 0; i < mnOpen; ++i) {
    if (maOpen[i].f < bestF) {
      bestF = maOpen[i].f;
      best = i;
    }
  }
  mCurrent = maOpen[best];
  maOpen[best] = maOpen[--mnOpen];
  mnState = kCheck;
}

void MRAPath::StepCheck() {
  mnState = kExpand;
  mbExpansionReady = 0;
  const MapAreaSectorNew* s = MapArea_GetSector(mCurrent.sector);
  if (s == nullptr) {
    mnState = kFail;
    return;
  }
  if (mCurrent.depth % mnMaximum == 0) {
    mbComplete = 0;
    mnState = kBuild;
  } else if (SlotNeighbour(s, mCurrent.slot) == mnGoalSector) {
    mbComplete = 1;
    mnState = kBuild;
  }
}

bool MRAPath::PrepareExpansion() {
  const MapAreaData* area = nullptr;
  const MapAreaSectorNew* s = MapArea_GetSector(mCurrent.sector, &area);
  const MapAreaPortalNew* through = s != nullptr ? SlotPortal(area, s, mCurrent.slot, nullptr) : nullptr;
  if (through == nullptr) return false;
  const V_t a = MapPortal_A(through);
  const V_t b = MapPortal_B(through);
  const float f = mCurrent.crossing / 65535.0f;
  mvCrossing = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
  mnNextSector = SlotNeighbour(s, mCurrent.slot);
  mpNext = MapArea_GetSector(mnNextSector, &mpNextArea);
  mbExpansionReady = mpNext != nullptr ? 1 : 0;
  return mpNext != nullptr;
}

void MRAPath::StepExpand() {
  if (mbExpansionReady == 0 && !PrepareExpansion()) {
    mnState = kFail;
    return;
  }
  if (mnCursor >= mpNext->portalCount) {
    mnCursor = 0;
    mnState = kClose;
    return;
  }
  u16 index = 0;
  const MapAreaPortalNew* p = SlotPortal(mpNextArea, mpNext, mnCursor, &index);
  // The portal crossed to get here is not crossed back (the same record: the
  // same index in the same cell).
  const bool back = index == mCurrent.portal && (mnNextSector & kMapCellIdMask) == (mCurrent.sector & kMapCellIdMask);
  if (p != nullptr && p->closed.get() == 0 && !back) {
    Node c = ResetNode();
    c.sector = mnNextSector;
    c.parentSector = mCurrent.sector;
    c.parentSlot = mCurrent.slot;
    c.depth = static_cast<u16>(mCurrent.depth + 1);
    c.slot = static_cast<u8>(mnCursor);
    c.portal = index;
    float costA = 0, costB = 0;
    c.crossing = static_cast<u16>(CalculateCost(&mvCrossing, &mvGoal, p, &costA, &costB));
    c.g = mCurrent.g + costA;
    c.f = c.g + costB;
    mCandidate = c;
    mnState = kMerge;
  }
  ++mnCursor;
}

void MRAPath::StepMerge() {
  // A portal crossing already closed is not opened again, even for a cheaper
  // candidate: a crossing's cost depends on where its parent crossed, so a
  // reopened crossing could become an ancestor of its own parent, and the
  // path built back from the goal would go round in a circle. Closed
  // crossings stay closed and every node's parent stays in the closed list.
  for (int i = 0; i < mnClosed; ++i) {
    if (SamePortal(maClosed[i], mCandidate)) {
      mnState = kExpand;
      return;
    }
  }
  bool inOpen = false;
  for (int i = 0; i < mnOpen && !inOpen; ++i) {
    if (!SamePortal(maOpen[i], mCandidate)) continue;
    if (mCandidate.f < maOpen[i].f) maOpen[i] = mCandidate;
    inOpen = true;
  }
  if (!inOpen && mnOpen < kOpenMax) maOpen[mnOpen++] = mCandidate;
  mnState = kExpand;
}

void MRAPath::StepClose() {
  if (mnClosed < kClosedMax) {
    maClosed[mnClosed++] = mCurrent;
    mnState = kPop;
  } else {
    mbComplete = 0;
    mnState = kBuild;
  }
}

void MRAPath::StepBuild() {
  int r = mCurrent.depth % mnMaximum;
  if (r == 0) {
    r = mnMaximum - 1;
    mbComplete = 0;
  }
  if (mnGoalSector != kMapAreaNoSector && mbComplete != 0) mpPath[++mnResultIndex] = {mnGoalSector, kGoalSlot};
  while (mCurrent.parentSector != kMapAreaNoSector && mnResultIndex < r - 1) {
    mpPath[++mnResultIndex] = {mCurrent.sector, mCurrent.slot};
    // The parent, in the closed list (a closed node never leaves it).
    if (MapArea_GetSector(mCurrent.parentSector) == nullptr) {
      mnState = kFail;
      return;
    }
    const Node* parent = nullptr;
    for (int i = 0; i < mnClosed && parent == nullptr; ++i) {
      if (maClosed[i].sector == mCurrent.parentSector && maClosed[i].slot == mCurrent.parentSlot) parent = &maClosed[i];
    }
    // Not there: the chain back to the start is broken, and a path that
    // does not begin at the start cannot be walked.
    if (parent == nullptr) {
      mnResultIndex = -1;
      mnState = kFail;
      Finish(kStatusDone | kStatusFailed | kStatusResult);
      return;
    }
    mCurrent = *parent;
  }
  mpPath[++mnResultIndex] = {mCurrent.sector, mCurrent.slot};
  Finish(r != 0 ? kStatusDone | kStatusResult : kStatusDone | kStatusFailed | kStatusResult);
  mnState = kBuilt;
}

int MRAPath::GetResult(s8* index) {
  if ((mnStatus & kStatusResult) == 0 || (mnStatus & kStatusFailed) != 0) return 0;
  mnStatus &= static_cast<u8>(~kStatusResult);
  *index = mnResultIndex;
  return 1;
}
