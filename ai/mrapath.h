// The portal path search: a map request that finds a chain of portals from a
// start sector to a goal sector of the AI map with an A* search over the
// portals, a few steps at a time (the map cell manager shares its budget of
// steps per frame among the queued requests). Costs are horizontal distances
// through the points where the straight line would cross each portal.
#pragma once

#include "ai/mapcellmgr.h"

class MRAPath : public MapReqBase {
 public:
  static constexpr int kOpenMax = 35;
  static constexpr int kClosedMax = 100;
  static constexpr u32 kGoalSlot = 0xFFFF;

  // One path entry: the sector left through its portal slot (kGoalSlot for
  // the goal entry). The walker starts at the result index and counts down.
  struct AStarPath {
    u32 sector;
    u32 slot;
  };

  struct Node {
    u32 sector;        // the sector the node leaves through its portal
    u32 parentSector;  // kMapAreaNoSector for the start sector's portals
    u16 depth;         // portals from the start, this one included
    u8 slot;           // in the sector's portal list (a sector has at most 255)
    u8 parentSlot;     // the parent's slot: with the parent sector, its identity
    u16 portal;        // in its cell's portal array
    u16 crossing;      // on the portal, fraction of its length x 65535
    f32 g;             // cost from the start point to the crossing
    f32 f;             // g + the estimate from the crossing to the goal
  };

  enum State : u8 { kStart, kPop, kCheck, kExpand, kMerge, kClose, kFail, kBuild, kSameSector, kBuilt };

  // A request from the manager's pool (null when the pool is empty).
  static MRAPath* Create();
  static void Destroy(MRAPath* request);

  void Setup(AStarPath* path, u8 maximum, u32 startSector, u32 goalSector, const V_t* startPoint,
             const V_t* goalPoint);
  void Update(int budget) override;
  // 0 unless a result is there and the search did not fail; else the index
  // of the last entry written (-1 for none) and 1.
  int GetResult(s8* index);
  using MapReqBase::GetResult;
  using MapReqBase::Setup;
  void Render() override {}

  // The crossing of the horizontal segment a-b with the portal (or the end
  // with the smaller detour), and the costs a-crossing and crossing-b.
  static int CalculateCost(const V_t* a, const V_t* b, const MapAreaPortalNew* portal, float* costA, float* costB);

  bool IsComplete() const { return mbComplete != 0; }
  u32 StartSector() const { return mnStartSector; }
  State GetState() const { return static_cast<State>(mnState); }

 private:
  MRAPath() { mnKind = 1; }
  void Step();
  void StepStart();
  void StepPop();
  void StepCheck();
  void StepExpand();
  void StepMerge();
  void StepClose();
  void StepBuild();
  // The node being expanded: the portal it crosses, where, and the sector
  // beyond; looked up once a node and again at each update (cells may have
  // gone between frames). False when a cell or record is missing.
  bool PrepareExpansion();
  void Finish(u8 bits) { mnStatus |= bits; }
  static Node ResetNode();
  static bool SamePortal(const Node& a, const Node& b);

  // The small fields first: they fill the base's tail.
  s8 mnResultIndex = -1;
  u8 mnMaximum = 0;
  u8 mnState = kFail;
  u8 mnOpen = 0;
  u8 mnClosed = 0;
  u8 mbComplete = 0;
  u8 mbExpansionReady = 0;
  u32 mnStartSector = kMapAreaNoSector;
  u32 mnGoalSector = kMapAreaNoSector;
  u32 mnCursor = 0;
  AStarPath* mpPath = nullptr;
  Node maOpen[kOpenMax];
  Node maClosed[kClosedMax];
  Node mCurrent{};
  Node mCandidate{};
  const MapAreaSectorNew* mpNext = nullptr;
  const MapAreaData* mpNextArea = nullptr;
  u32 mnNextSector = kMapAreaNoSector;
  V_t mvCrossing{0, 0, 0};
  V_t mvStart{0, 0, 0};
  V_t mvGoal{0, 0, 0};
};
static_assert(sizeof(MRAPath) <= MapCellMgr::kRequestPageSize);
