// The set of cells a city holds, and the work that follows every cell
// change, run once per frame by the city manager: requested cells arrive and
// get iterators; the cells that left the set give their objects back; the
// data the move adds is requested and the data it drops released; once the
// move's reads are in, the objects of the physical cells are created view by
// view within a per-frame budget. It reports bad streaming to the game when
// the player outruns the data.
//
// A change: OnCellChanged (loading, phases cleared) -> releases -> the move's
// requests (the first full load, or the queued moves' difference data) while
// the stream manager's cell phase runs -> phase over -> data phase done ->
// creation until every physical iterator's views and extra objects are made
// -> loading cleared. Changes that come meanwhile queue up (at most 10 cells).
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct CityGridCell;
struct CityGridCellIterator;
struct DynArray;
struct GridDefinition;
struct HashFixed;
struct Queue;
class CellStr;

struct CityCellRef {
  u32 cellId;
  s8 physical;
  u8 zero[3];
};
static_assert(sizeof(CityCellRef) == 8);

void CityCellRef_Init(CityCellRef* ref, u32 id, int physical);
u32 CityCellRef_GetCellID(const CityCellRef* ref);
// 1 when the ids are equal.
int CityCellRef_Cmp(const CityCellRef* a, const CityCellRef* b);
int CityCellRef_IsPhysical(const CityCellRef* ref);

// Physical iterators before the others; among equals, ascending cell id.
int CompareGridCellIterator_LoadPriority(const CityGridCellIterator* a, const CityGridCellIterator* b);

class CellIteratorList : public HeapAllocated {
 public:
  // state 1: bad streaming (the player outruns the data); 0: withdrawn.
  using BadStreamingCB = void (*)(int state, void* user);
  // Non-zero while the player is in the world.
  using PlayerInWorldCB = int (*)(void* user);

  static constexpr u32 kMaxCells = 50;
  static constexpr u32 kMaxViews = 8;
  static constexpr int kMaxQueuedMoves = 10;
  static constexpr int kCatchUpBudget = 50;
  static constexpr int kMaxReleasePerFrame = 20;
  static constexpr int kMaxCreatePerFrame = 15;

  // Cell changes that came while the objects of an earlier one were still
  // being created.
  static int m_gnNotCreatedCells;

  explicit CellIteratorList(GridDefinition* grid);
  ~CellIteratorList();
  CellIteratorList(const CellIteratorList&) = delete;
  CellIteratorList& operator=(const CellIteratorList&) = delete;

  void SetBadStreamingCB(BadStreamingCB callback, void* user);
  void SetIsPlayerInWorldCB(PlayerInWorldCB callback, void* user);

  // Holds the cell: a dying iterator of it is revived, a held one takes the
  // ref's physical flag, any other cell is requested.
  void Add(const CityCellRef& ref);
  // Lets the cell go: a pending cell at once, an active one's objects over
  // the next frames.
  void Remove(const CityCellRef& ref);
  void UpdateRef(const CityCellRef& ref);
  void SetViewOrder(u32 count, const u32* order);
  void UpdateCellLoadList(int recount);
  // budgetWord is not read.
  void Update(u32 budgetWord, const CityCellRef& current, int firstCellKnown);
  // The player entered the cell of active iterator index. 0 tells the city
  // not to start a new cell phase.
  int OnCellChanged(u32 index, u32 previousSettledId);
  void OnPlayerSpawn();
  void DeleteCellData();
  int isIdle() const;
  CityGridCell* GetActiveCell(u32 index, u32* id) const;
  u32 NumOfActive() const { return mnActive; }
  int IsPlayerOutdoor() const;

  // For the city manager and tests.
  int IsLoading() const { return static_cast<int>(mbLoading); }
  int IsBadStreamingReported() const { return static_cast<int>(mbBadStreaming); }
  u32 NumPending() const { return mnPending; }
  u32 NumPhysical() const { return mnPhysical; }
  int NumDying() const;
  int NumQueuedMoves() const;
  CityGridCellIterator* GetActive(u32 index) const { return index < mnActive ? mapActive[index] : nullptr; }

 private:
  void Arrivals();
  void KeepCurrentFirst(u32 currentId);
  void RecountPhysical();
  void SortActive();
  int ReleaseObjects();       // 0: stop the update
  int RequestMoveData(int firstCellKnown);  // 0: stop the update
  int CreateObjects();        // 0: stop the update
  void ReportBadStreaming();
  void WithdrawBadStreaming();
  void ForgetCell(CellStr* cell);
  void DropFromCellQueue(const CityGridCellIterator* it);
  void DropQueueButFront();
  int FindActive(u32 id) const;
  int FindDying(u32 id) const;

  GridDefinition* mpGrid;
  u32 mnLoadCursor = 0;
  u32 mnViewCursor = 0;
  u32 mnPending = 0;
  CellStr* mapPending[kMaxCells] = {};
  u32 mnPendingPhysical = 0;
  u32 mnActive = 0;
  CityGridCellIterator* mapActive[kMaxCells] = {};
  u32 mnPhysical = 0;
  DynArray* mpDying = nullptr;  // CityGridCellIterator*
  HashFixed* mpCells = nullptr;  // cell id -> CellStr
  u32 mnViews = 0;
  u32 maViewOrder[kMaxViews] = {};
  u32 mbLoading = 0;
  u32 mbDataPhaseDone = 0;
  u32 mbReleasesDone = 0;
  u32 mbFirstLoadDone = 1;
  u32 mbCreationSettled = 1;
  Queue* mpCellQueue = nullptr;  // CityGridCellIterator*
  BadStreamingCB mpfBadStreaming = nullptr;
  void* mpBadStreamingUser = nullptr;
  u32 mbBadStreaming = 0;
  PlayerInWorldCB mpfPlayerInWorld = nullptr;
  void* mpPlayerInWorldUser = nullptr;
};
