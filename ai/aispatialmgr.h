// AiSpatialMgr: owns the 30 non-player characters as one preallocated pool,
// sorts the live ones into an active, a frozen and a dying list by their
// distance in grid cells (8 world units square, height ignored) from a
// level-of-detail centre that runs ahead of the viewer, keeps every spatial
// reader in a hash grid so that proximity queries are cheap, switches NPC
// bodies between physical and not, and serves the queue of NPC create
// requests at most one creation every second frame.
//
// The lists are unordered arrays with a count; removing an entry moves the
// last one into its place. An NPC record is in exactly one of the free stack,
// the active, frozen or dying list, or (without a body yet) a create
// request; the removal list comes on top of its list.
#pragma once

#include "ai/aiplayerreader.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

class AiNpc;
class AiSpatialReader;
class Mission;
struct AiClassDesc;
struct HashFixed;
namespace VM {
struct VMObject;
}

// What a create request asks for besides its spawn point.
struct AiCreateParams {
  const AiClassDesc* classDesc = nullptr;
  s32 personId = 0;
  s32 characterId = 0;
  s32 animTableId = 0;
  s32 containerId = 0;  // a container that must exist first; 0 none
  s32 bodyValue = 0;
  s8 textureIndex = -1;
  // Script functions, held while the request waits.
  VM::VMObject* createCB = nullptr;
  VM::VMObject* deathCB = nullptr;
  VM::VMObject* deleteCB = nullptr;
  VM::VMObject* voLookup = nullptr;
  s8 priority = 2;
  s8 lodState = 4;
  u16 flags = 0;  // AiCreateRequest::kFlag...
  s8 visionMode = 0;
};

// One pending creation: the NPC record it will bring to life, what the body
// and class need, and the spawn point.
struct AiCreateRequest {
  static constexpr u16 kFlagAlwaysPhysical = 0x2;
  static constexpr u16 kFlagNeverPhysical = 0x4;
  static constexpr u16 kFlagConnectToAreaMap = 0x80;
  static constexpr u16 kFlagConnectToPosition = 0x200;
  static constexpr u16 kFlagCutsceneExcluded = 0x400;
  static constexpr s8 kKindMarker = 1;    // the spawn point is a marker instance
  static constexpr s8 kKindPosition = 2;  // the spawn point is given

  AiNpc* npc;
  AiCreateParams p;
  class StreamedInstance* marker;  // the awaited marker instance (kind 1), else null
  s8 kind;
  u32 markerId;
  V_t position;
  f32 angle;
};

class AiSpatialMgr : public HeapAllocated {
 public:
  static constexpr int kMaxNpcs = 30;
  static constexpr int kMaxReaders = 255;
  static constexpr u32 kGridBuckets = 251;
  static constexpr u32 kGridNodes = 300;
  static constexpr int kMaxLead = 5;
  static constexpr int kFarthestCells = 25;

  enum Fate : int { kRelease = 0, kFreeze = 2, kKeepActive = 3 };
  enum Prio : u8 { kPrioLow = 1, kPrioNormal = 2, kPrioCritical = 3, kPrioManual = 4 };
  // A priority number from a script or a mission table: 0 (none, released
  // outside the LOD centre's cell) to manual, truncated; false for anything
  // else (a larger one would only behave as 0 does).
  static bool PriorityFromNumber(float number, u8* priority);
  // The widest circle the enemy search looks through: the farthest cell an
  // NPC can be kept at, 25 cells of 8 m.
  static constexpr float kMaxEnemySearchRadius = kFarthestCells * 8.0f;

  static AiSpatialMgr* spAiSpatialMgr;
  static HashFixed* mpHashGrid;

  static AiSpatialMgr* Create();
  static void Destroy();
  static void Flush();
  static void Update(float dt);
  static void Render();
  static void RenderCB(void* unused);
  static void InitCamera();
  static AiNpc* FindAi(int nameId);
  static int AiRemove(AiNpc* npc);
  static void AiRemoveRequest(AiNpc* npc);
  static void RemoveReaderFromCell(AiSpatialReader* reader);
  static void DeltaPos2Cam(const V_t* position, short* dx, short* dz);

  // Spatial reader queries and the extra readers (aispatialqueries.cpp).
  static int IsPositionClear(const V_t* position, float radius, int skipPlayers, u32 flagMask);
  static int IsPositionClearOfEnemies(const V_t* position, float radius, u32 factionMask);
  static int IsReaderInsideType(AiSpatialReader* reader, int type);
  // The readers of the grid cells within k of the position's cell, x-major,
  // newest first within a cell; at most max.
  static u32 CollectReaders(const V_t* position, int k, AiSpatialReader** out, u32 max);
  // Flock avoidance: for every active moving NPC, a way round the readers
  // ahead of it, left in its blackboard for the steering (aiflock.cpp).
  static void CalculateFlockAdjustVel();
  static void ReaderAdd(AiSpatialReader* reader);
  static void ReaderRemove(AiSpatialReader* reader);

  // The pool and the create requests (aicreaterequest.cpp).
  // Reclaims, when the pool is empty, NPCs of priorities 1 up to the asked
  // one but never manual ones: any priority is safe to pass.
  static AiNpc* AiAlloc(int nameId, int priority);
  // maxPrio above critical counts as critical.
  static int TryToReclaimAi(int count, unsigned maxPrio);
  static void AiCreateRequestNormal(AiNpc* npc, const AiCreateParams& p, u32 markerId);
  static void AiCreateRequestNormal(AiNpc* npc, const AiCreateParams& p, const V_t* position, float angle);
  static void AiCreateRequestRemove(unsigned index, int release);
  static void AiCreateRequestProcess();
  static void AiCreateRequestPurgeMission(Mission* mission);
  static bool AiCreateRequestSort(const AiCreateRequest& a, const AiCreateRequest& b);

  static int EvalCellDeltas(int dx, int dz, int prio);
  static int EvalCellDeltas2LOD(int dx, int dz);
  // The fate and physics class of a position for the current LOD centre.
  static int EvalPosition(const V_t* position, int prio);

  // The players' readers (players do not derive from the reader base; the
  // manager files these for them).
  static AiPlayerReader* PlayerReader(int n);

  // ---- the instance ----
  u8 mnFree = 0;
  u8 mnActive = 0;
  u8 mnReaders = 0;
  u8 mnFrozen = 0;
  u8 mnDying = 0;
  u8 mnRequests = 0;
  u8 mnRemovals = 0;
  u32 mnFrameCounter = 0;
  f32 mfFrameTime = 0;
  AiSpatialReader* mapReaders[kMaxReaders] = {};
  AiNpc* mpNpcBlock = nullptr;
  AiNpc* mapFree[kMaxNpcs] = {};
  AiNpc* mapActive[kMaxNpcs] = {};
  AiNpc* mapFrozen[kMaxNpcs] = {};
  AiNpc* mapDying[kMaxNpcs] = {};
  AiNpc* mapRemovals[kMaxNpcs] = {};
  AiCreateRequest maRequests[kMaxNpcs] = {};
  // Unset until InitCamera; zero until then.
  V_t mvRefPos{0, 0, 0};
  V_t mvPrevRefPos{0, 0, 0};
  V_t mvLodCentre{0, 0, 0};
  f32 mfForwardSpeed = 0;
  s8 mnFreezeRange[3] = {};   // priorities 1 to 3
  s8 mnReleaseRange[3] = {};  // priorities 1 to 3
  s8 mnPhysicsRange[4] = {};  // classes 0 to 3
  s8 mnLead = 0;
  AiPlayerReader maPlayerReaders[2] = {AiPlayerReader(0), AiPlayerReader(1)};

  // The NPC records (index 0 to 29).
  AiNpc* Npc(int index) const;
  // Releases an NPC of any list (or of none): out of the grid, out of the
  // removal list, AiNpc::Remove, back on the free stack.
  void Release(AiNpc* npc);

 private:
  AiSpatialMgr();
  ~AiSpatialMgr();
  void FlushInt();
  void UpdateInt();
  void UpdateLodCentre();
  void SetThresholds(int lead);
  void GridUpdate(AiSpatialReader* reader);
  void FileInGrid(AiSpatialReader* reader);
  void UpdateActive();
  void UpdateFrozen();
  void UpdateLiving();
  void UpdateDying();
  void ServeRemovals();
  void SortRequests();
  static bool RemoveFrom(AiNpc** list, u8* count, AiNpc* npc);
  static bool Contains(AiNpc* const* list, u8 count, const AiNpc* npc);
  friend class AiSpatialMgrTestAccess;
};
