// The city manager: streams one city around the player. Each frame it takes
// the camera's position and direction, decides which cell the player is in,
// works out which cells must be held (the current cell and its neighbours)
// and which may go, and drives the cell iterator list that loads, creates and
// releases. It keeps the city's permanent and dynamic objects and draws the
// objects of the current cell within a per-frame budget.
//
// States: 0 and 1 start-up, 2 running, 3 shutting down (no new cell is
// entered, everything is released), 4 waiting for the deferred deletes,
// 5 dead.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "stream/celliteratorlist.h"

class RomInstanceStr;
struct CityGridCell;
struct CityGridInstance;
struct DynArray;
struct GridDefinition;
struct HashFixed;
struct Queue;

class CityMgr : public HeapAllocated {
 public:
  enum State : u32 {
    STATE_START = 0,
    STATE_STARTING = 1,
    STATE_RUNNING = 2,
    STATE_SHUTTING_DOWN = 3,
    STATE_DRAINING = 4,
    STATE_DEAD = 5,
  };
  static constexpr int kQueueRefs = 41;  // a cell and at most 40 neighbours
  static constexpr int kRenderBudget = 300;
  static constexpr u32 kRenderFlag = 0x200;
  static constexpr int kPermanentRoom = 128;
  static constexpr u32 kDynamicBuckets = 30;
  static constexpr u32 kDynamicEntries = 100;

  // Counts the calls of RenderCell; wraps at 256, past 0 (never drawn).
  static u8 gvRenderID;

  // Builds the city's size-class pools, the queues, the cell iterator list,
  // the permanent-object array and the dynamic-object table.
  explicit CityMgr(GridDefinition* grid);
  ~CityMgr();
  CityMgr(const CityMgr&) = delete;
  CityMgr& operator=(const CityMgr&) = delete;

  void Update(float dt, const V_t& position, const V_t& forward);
  void RenderCell();
  void Destroy() { mnState = STATE_SHUTTING_DOWN; }
  int isDead() const { return mnState == STATE_DEAD ? 1 : 0; }
  int isIdle() const;
  int IsCityLoaded() const { return mpList != nullptr && !mpList->IsLoading() ? 1 : 0; }
  void SetStartCellID(u32 id);
  void AddPermanentObjects(int count, const u32* ids);
  void RemovePermanentObjects(int count, const u32* ids);
  void SetObjectDynamicState(CityGridInstance* instance, int on);
  void DestroyCityInstance(CityGridInstance* instance);
  void SetBadStreamingCB(CellIteratorList::BadStreamingCB callback, void* user);
  void SetIsPlayerInWorldCB(CellIteratorList::PlayerInWorldCB callback, void* user);
  int IsPlayerOutdoor() const { return mpList != nullptr ? mpList->IsPlayerOutdoor() : 0; }
  const V_t& GetCityPos() const { return mvPosition; }
  const V_t& GetCityFwd() const { return mvForward; }

  // For the game's tests and statistics.
  u32 GetState() const { return mnState; }
  u32 GetCurrentCellID() const { return mCurrent.cellId; }
  // The record of the cell the player is in; null until its cell has arrived.
  const CityGridCell* GetCurrentCell() const { return mpCurrentCell; }
  u32 GetSettledCellID() const { return mSettled.cellId; }
  const u32* GetViewOrder() const { return maViewOrder; }
  CellIteratorList* GetCellIteratorList() const { return mpList; }
  GridDefinition* GetGrid() const { return mpGrid; }
  int NumPendingPermanent() const;
  // Objects RenderCell drew in its last call (those of the current cell and
  // the dynamic ones).
  int GetLastDrawnCount() const { return mnLastDrawn; }

 private:
  void SetViewOrderFrom(const V_t& forward);
  void CreateReadyPermanentObjects();
  void ValidateCell(const V_t& position);
  void ReadReleaseSetup();
  void PutCellAndNeighbours(Queue* queue, u32 id, const CityGridCell* cell);
  void CancelCommonRefs();
  void HandQueuesToList(bool addsAllowed);
  int DrawInstance(CityGridInstance* instance);

  GridDefinition* mpGrid;
  CityCellRef mCurrent = {};
  CityGridCell* mpCurrentCell = nullptr;
  CityCellRef mSettled = {};
  CityGridCell* mpSettledCell = nullptr;
  u32 mnPreviousSettledId = 0;
  V_t mvPosition = {0, 0, 0};
  V_t mvForward = {1, 0, 0};
  V_t mvPreviousPosition = {0, 0, 0};
  V_t mvPreviousForward = {1, 0, 0};
  u32 maViewOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  Queue* mpLoadQueue = nullptr;     // CityCellRef
  Queue* mpReleaseQueue = nullptr;  // CityCellRef
  CellIteratorList* mpList = nullptr;
  u32 mbFirstCellKnown = 0;
  u32 mnState = STATE_START;
  DynArray* mpPendingPermanent = nullptr;  // RomInstanceStr*
  HashFixed* mpDynamicObjects = nullptr;   // instance id -> CityGridInstance
  int mnLastDrawn = 0;
};
