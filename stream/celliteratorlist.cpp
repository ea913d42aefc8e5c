/*
 * Carries the city's cells from request to release. Add puts a new cell in the pending list and
 * the id table, Arrivals turns it into an active iterator once its record is there, and Remove
 * moves that iterator to the dying list, which ReleaseObjects empties. OnCellChanged queues the
 * player's moves and restarts the work, which Update then does in steps: releases, data requests,
 * object creation. The current cell is kept at index 0 and the others are sorted physical first,
 * so creation works through the first mnPhysical entries.
 */
#include "stream/celliteratorlist.h"

#include <algorithm>

#include "core/dynarray.h"
#include "core/hashfixed.h"
#include "core/snipqueue.h"
#include "host/os.h"
#include "stream/cellstr.h"
#include "stream/citygridcelliterator.h"
#include "stream/streammgr.h"

namespace {

constexpr u32 kCellTableBuckets = 30;
constexpr u32 kCellTableEntries = 70;
// A cell and its neighbours fill the city's queues of 41 refs.
constexpr u32 kMaxNeighbours = 40;

}  // namespace

// Moves made while objects were still being created. It is static, so all lists share it; at 2
// OnCellChanged reports bad streaming, and a finished creation sets it back to 0.
int CellIteratorList::m_gnNotCreatedCells = 0;

void CityCellRef_Init(CityCellRef* ref, u32 id, int physical) {
  *ref = CityCellRef{};
  ref->cellId = id;
  ref->physical = static_cast<s8>(physical ? 1 : 0);
}

u32 CityCellRef_GetCellID(const CityCellRef* ref) { return ref->cellId; }
// An equality test, not an ordering: 1 means the same cell id, whatever the physical flags say.
int CityCellRef_Cmp(const CityCellRef* a, const CityCellRef* b) { return a->cellId == b->cellId ? 1 : 0; }
int CityCellRef_IsPhysical(const CityCellRef* ref) { return ref->physical != 0 ? 1 : 0; }

// Negative puts a first. Physical cells come before the others and equal ones go by ascending id,
// so the order does not depend on which cell arrived earlier.
int CompareGridCellIterator_LoadPriority(const CityGridCellIterator* a, const CityGridCellIterator* b) {
  const int pa = CityGridCellIterator_isPhysical(a);
  const int pb = CityGridCellIterator_isPhysical(b);
  if (pa != pb) return pa ? -1 : 1;
  const u32 ia = CityGridCellIterator_CellID(a);
  const u32 ib = CityGridCellIterator_CellID(b);
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

CellIteratorList::CellIteratorList(GridDefinition* grid)
    : mpGrid(grid),
      mpDying(DynArray_New(sizeof(CityGridCellIterator*))),
      mpCells(HashFixed_New(kCellTableBuckets, kCellTableEntries)),
      mpCellQueue(Queue_New(kMaxQueuedMoves, sizeof(CityGridCellIterator*))) {}

CellIteratorList::~CellIteratorList() {
  // The data goes first, because DeleteCellData still walks the dying list, the table and the
  // queue.
  DeleteCellData();
  DynArray_Delete(mpDying);
  HashFixed_Delete(mpCells);
  Queue_Delete(mpCellQueue);
}

void CellIteratorList::SetBadStreamingCB(BadStreamingCB callback, void* user) {
  mpfBadStreaming = callback;
  mpBadStreamingUser = user;
}

void CellIteratorList::SetIsPlayerInWorldCB(PlayerInWorldCB callback, void* user) {
  mpfPlayerInWorld = callback;
  mpPlayerInWorldUser = user;
}

int CellIteratorList::NumDying() const { return DynArray_NumElements(mpDying); }
int CellIteratorList::NumQueuedMoves() const { return mpCellQueue != nullptr ? mpCellQueue->count : 0; }

int CellIteratorList::FindActive(u32 id) const {
  for (u32 i = 0; i < mnActive; ++i) {
    if (CityGridCellIterator_CellID(mapActive[i]) == id) return static_cast<int>(i);
  }
  return -1;
}

int CellIteratorList::FindDying(u32 id) const {
  for (int i = 0; i < NumDying(); ++i) {
    if (CityGridCellIterator_CellID(*static_cast<CityGridCellIterator**>(DynArray_Element(mpDying, i))) == id) return i;
  }
  return -1;
}

void CellIteratorList::RecountPhysical() {
  mnPhysical = 0;
  for (u32 i = 0; i < mnActive; ++i) mnPhysical += static_cast<u32>(CityGridCellIterator_isPhysical(mapActive[i]));
  // The cursor indexes the physical cells only: with 3 of them left, a cursor of 3 has no cell to
  // point at and starts again at 0.
  if (mnLoadCursor >= mnPhysical) mnLoadCursor = 0;
}

void CellIteratorList::SortActive() {
  // Index 0 (the current cell) keeps its place.
  if (mnActive < 3) return;
  std::sort(mapActive + 1, mapActive + mnActive, [](const CityGridCellIterator* a, const CityGridCellIterator* b) {
    return CompareGridCellIterator_LoadPriority(a, b) < 0;
  });
  // An iterator not yet made may have moved before the load cursor: creation
  // starts over (what is made already costs nothing).
  if (mbLoading) mnLoadCursor = mnViewCursor = 0;
}

// The table holds pending, active and dying cells alike, so a known id is never requested twice. A
// dying cell is taken back into the active array, and another known cell at most changes its
// physical state.
void CellIteratorList::Add(const CityCellRef& ref) {
  const u32 id = ref.cellId;
  if (auto* cell = static_cast<CellStr*>(HashFixed_Find(mpCells, id))) {
    const int dying = FindDying(id);
    if (dying >= 0) {
      if (mnActive >= kMaxCells) {
        OSReport("CellIteratorList - cell %08X cannot be held again: %u cells are held already\n", id, kMaxCells);
        return;
      }
      // Revived as it is: its record and objects are still there.
      mapActive[mnActive++] = *static_cast<CityGridCellIterator**>(DynArray_Element(mpDying, dying));
      DynArray_Remove(mpDying, dying);
      return;
    }
    if ((cell->mnPhysical != 0) != (ref.physical != 0)) UpdateRef(ref);
    RecountPhysical();
    SortActive();
    return;
  }
  // Every pending cell becomes an active one.
  if (mnPending + mnActive >= kMaxCells) {
    OSReport("CellIteratorList - cell %08X refused: %u cells are held or requested already (at most %u)\n", id,
             mnPending + mnActive, kMaxCells);
    return;
  }
  CellStr* cell = CellStr::Create(id, ref.physical, 0);
  if (cell == nullptr) {
    OSReport("CellIteratorList - cell %08X is on no stream file\n", id);
    return;
  }
  HashFixed_Insert(mpCells, id, cell);
  mapPending[mnPending++] = cell;
  // Update releases, requests and creates nothing while this count is above 0. Arrivals, Remove
  // and UpdateRef lower it again.
  if (ref.physical) ++mnPendingPhysical;
}

// A pending cell has no iterator yet and is dropped at once. An active one only moves to the dying
// list and keeps its table entry, so that Add can still revive it before ReleaseObjects has
// finished with it.
void CellIteratorList::Remove(const CityCellRef& ref) {
  const u32 id = ref.cellId;
  auto* cell = static_cast<CellStr*>(HashFixed_Find(mpCells, id));
  if (cell == nullptr) return;
  for (u32 i = 0; i < mnPending; ++i) {
    if (mapPending[i] != cell) continue;
    mapPending[i] = mapPending[--mnPending];
    if (cell->mnPhysical && mnPendingPhysical > 0) --mnPendingPhysical;
    HashFixed_Remove(mpCells, id);
    cell->Delete(0);
    return;
  }
  const int index = FindActive(id);
  if (index < 0) return;
  CityGridCellIterator* it = mapActive[index];
  // Added to the dying list before it leaves the active array: if the list cannot grow, the
  // iterator still has its owner.
  if (!DynArray_Add(mpDying, &it)) {
    OSReport("CellIteratorList - no memory to let cell %08X go; it stays held\n", id);
    return;
  }
  // The last entry fills the gap. When index 0 goes, another cell stands there until
  // KeepCurrentFirst puts the current one back.
  mapActive[index] = mapActive[--mnActive];
  if (mnLoadCursor >= mnActive) mnLoadCursor = mnActive > 0 ? mnActive - 1 : 0;
  RecountPhysical();
  SortActive();
}

void CellIteratorList::UpdateRef(const CityCellRef& ref) {
  auto* cell = static_cast<CellStr*>(HashFixed_Find(mpCells, ref.cellId));
  if (cell == nullptr) return;
  const bool became = ref.physical != 0 && cell->mnPhysical == 0;
  cell->mnPhysical = ref.physical ? 1 : 0;
  // Without a record the cell has no iterator to change, only its share in the pending count. That
  // count moves without a look at the old state, so the caller must pass a real change, as Add
  // does.
  if (cell->CityGridCell() == nullptr) {
    if (ref.physical) {
      ++mnPendingPhysical;
    } else if (mnPendingPhysical > 0) {
      --mnPendingPhysical;
    }
    return;
  }
  if (became) {
    const int index = FindActive(ref.cellId);
    if (index >= 0) {
      CityGridCellIterator_SetPhysical(mapActive[index]);
      // Its other objects are made with this change.
      mbLoading = 1;
      mnLoadCursor = mnViewCursor = 0;
    }
  }
}

// The order is compared while it is copied, and only a real change restarts the views. Passing the
// same order again leaves a creation in progress where it was.
void CellIteratorList::SetViewOrder(u32 count, const u32* order) {
  count = std::min(count, kMaxViews);
  bool changed = count != mnViews;
  for (u32 i = 0; i < count; ++i) {
    changed = changed || maViewOrder[i] != order[i];
    maViewOrder[i] = order[i];
  }
  mnViews = count;
  if (changed) mnViewCursor = 0;
}

void CellIteratorList::UpdateCellLoadList(int recount) {
  if (recount) RecountPhysical();
  SortActive();
}

void CellIteratorList::ForgetCell(CellStr* cell) {
  // The table entry goes before the reference, as the cell's own id is needed to find it.
  HashFixed_RemoveSpecific(mpCells, cell->mvId, cell);
  cell->Delete(0);
}

void CellIteratorList::DropFromCellQueue(const CityGridCellIterator* it) {
  // Walked from the back, so a removal does not shift the entries still to be looked at. The same
  // iterator can be queued more than once, as in A, B, C, B.
  for (int i = NumQueuedMoves() - 1; i >= 0; --i) {
    if (*static_cast<CityGridCellIterator**>(Queue_PeekEntry(mpCellQueue, i)) == it) Queue_DeleteEntry(mpCellQueue, i);
  }
}

void CellIteratorList::DropQueueButFront() {
  while (NumQueuedMoves() > 1) Queue_DeleteEntry(mpCellQueue, NumQueuedMoves() - 1);
}

// Both callers test mbBadStreaming first, so the callback gets a single 1 until
// WithdrawBadStreaming sends the matching 0.
void CellIteratorList::ReportBadStreaming() {
  mbBadStreaming = 1;
  if (mpfBadStreaming != nullptr) mpfBadStreaming(1, mpBadStreamingUser);
}

void CellIteratorList::WithdrawBadStreaming() {
  if (!mbBadStreaming) return;
  mbBadStreaming = 0;
  if (mpfBadStreaming != nullptr) mpfBadStreaming(0, mpBadStreamingUser);
}

// Queues the move into the active cell at index and starts the release, data and creation steps
// over. The result is 1 when no earlier move was waiting or the waiting ones were flushed, and 0
// when the index is out of range or earlier moves still count.
int CellIteratorList::OnCellChanged(u32 index, u32 previousSettledId) {
  if (index >= mnActive) return 0;
  CityGridCellIterator* it = mapActive[index];
  if (mbLoading) ++m_gnNotCreatedCells;
  mbDataPhaseDone = 0;
  mbReleasesDone = 0;
  mbLoading = 1;
  // Creation starts over with the new set of physical cells.
  mnLoadCursor = mnViewCursor = 0;
  int result = 1;
  CityGridCellIterator_PrepareToLoad(it);
  const u32 id = CityGridCellIterator_CellID(it);
  if (NumQueuedMoves() > 0) {
    result = 0;
    auto* front = *static_cast<CityGridCellIterator**>(Queue_PeekEntry(mpCellQueue, 0));
    if (front == it) {
      // Back in the cell whose move is being streamed: the later moves go.
      m_gnNotCreatedCells = 0;
      DropQueueButFront();
      return 0;
    }
    // Back in the last settled cell: none of the waiting moves is needed any more, and this one is
    // queued alone.
    if (id == previousSettledId) {
      Queue_Flush(mpCellQueue);
      m_gnNotCreatedCells = 0;
      result = 1;
    } else if (NumQueuedMoves() > 2) {
      // With more than two moves waiting, a step to a physical neighbour of the front cell makes
      // the moves between pointless: A, B, C and a move to D beside A become A, D.
      const CityGridCell* frontCell = CityGridCellIterator_Cell(front);
      bool neighbour = false;
      for (u32 n = 0; frontCell != nullptr && n < frontCell->numPhysicalNeighbours; ++n) {
        neighbour = neighbour || frontCell->neighbours.get()[n] == id;
      }
      if (neighbour) {
        m_gnNotCreatedCells = 0;
        DropQueueButFront();
      }
    }
  }
  // Going back to the settled cell with nothing queued is no move that outran creation, so the
  // count made above is taken back.
  if (NumQueuedMoves() == 0 && m_gnNotCreatedCells > 0 && id == previousSettledId) --m_gnNotCreatedCells;
  // Tested before this move is queued: two waiting moves mean that this is the third.
  if ((NumQueuedMoves() >= 2 || m_gnNotCreatedCells >= 2) && !mbBadStreaming) ReportBadStreaming();
  if (!Queue_Put(mpCellQueue, &it)) {
    OSReport("CellIteratorList - more than %d moves are waiting for their data; the move into %08X is not streamed\n",
             kMaxQueuedMoves, id);
  }
  return result;
}

void CellIteratorList::Arrivals() {
  u32 i = 0;
  while (i < mnPending) {
    CellStr* cell = mapPending[i];
    const CityGridCell* record = cell->CityGridCell();
    // Resolved without a record means that none will come: such a cell is forgotten below instead
    // of being waited for.
    const bool refused = record == nullptr && (cell->mvFlags & StreamDataEntry::FLAG_RESOLVED);
    if (record == nullptr && !refused) {
      ++i;
      continue;
    }
    mapPending[i] = mapPending[--mnPending];
    // Lowered for refused cells too, which would otherwise hold Update back for good.
    if (cell->mnPhysical && mnPendingPhysical > 0) --mnPendingPhysical;
    CityGridCellIterator* it = nullptr;
    if (record != nullptr && record->numNeighbours > kMaxNeighbours) {
      OSReport("CellIteratorList - cell %08X lists %u neighbours (at most %u); it is not used\n", cell->mvId,
               record->numNeighbours, kMaxNeighbours);
    } else if (record != nullptr && mnActive >= kMaxCells) {
      OSReport("CellIteratorList - cell %08X is not used: %u cells are held already\n", cell->mvId, kMaxCells);
    } else if (record != nullptr) {
      it = CityGridCellIterator_New(mpGrid, cell);
    }
    // The index stays put here, so the cell swapped into this place is looked at in the same pass.
    if (it == nullptr) {
      ForgetCell(cell);
      continue;
    }
    mapActive[mnActive++] = it;
    mbLoading = 1;
    mnViewCursor = 0;
    RecountPhysical();
    SortActive();
    // A cell moved into this place waits for the next update.
    ++i;
  }
}

// Index 0 must be the current cell, since the per-frame budgets and the neighbours to preload are
// read from it. A cell that is still pending is not found, and the order stays as it is.
void CellIteratorList::KeepCurrentFirst(u32 currentId) {
  const int index = FindActive(currentId);
  if (index <= 0) return;
  std::swap(mapActive[0], mapActive[index]);
  mnLoadCursor = 0;
  SortActive();
}

// Needs at least one active cell, which Update checks. A -1 from an iterator ends the pass with 0,
// and the next Update goes on from there; 1 means that nothing is left to release.
int CellIteratorList::ReleaseObjects() {
  CityGridCellIterator* current = mapActive[0];
  const CityGridCell* cell = CityGridCellIterator_Cell(current);
  int budget = kCatchUpBudget;
  // The cell's own rate applies only while streaming keeps up, with no data of a move left to load
  // and at most one move queued. Otherwise the catch-up budget is used.
  if (cell != nullptr && !CityGridCellIterator_IsDiffLoadData(current) && NumQueuedMoves() <= 1) {
    budget = std::min<int>(cell->releasePerFrame, kMaxReleasePerFrame);
  }
  for (u32 i = 0; i < mnActive; ++i) {
    if (CityGridCellIterator_isPhysical(mapActive[i])) continue;
    budget = CityGridCellIterator_DestroyCell(mapActive[i], budget);
    if (budget == -1) return 0;
  }
  bool anyGone = false;
  for (int i = NumDying() - 1; i >= 0; --i) {
    CityGridCellIterator* it = *static_cast<CityGridCellIterator**>(DynArray_Element(mpDying, i));
    if (CityGridCellIterator_DestroyCell(it, kCatchUpBudget) == -1) return 0;
    DynArray_Remove(mpDying, i);
    // The queue holds bare pointers, so the iterator must leave it before it is deleted.
    DropFromCellQueue(it);
    // Fetched while the iterator still exists, and let go only after it.
    CellStr* cellStr = CityGridCellIterator_CellStr(it);
    CityGridCellIterator_Delete(it);
    ForgetCell(cellStr);
    anyGone = true;
  }
  if (anyGone) {
    RecountPhysical();
    SortActive();
  }
  mbReleasesDone = 1;
  return 1;
}

// Asks for the data of the first cells, then of the queued moves from the front on. A 0 makes
// Update return and try the same front move again later.
int CellIteratorList::RequestMoveData(int firstCellKnown) {
  if (!mbFirstLoadDone) {
    StreamMgr::SetCellHold(1);
    bool all = true;
    // A cell's requests must all be made before the next cell gets its turn, so the current cell
    // is served first.
    for (u32 i = 0; i < mnPhysical && all; ++i) {
      CityGridCellIterator_LoadAllData(mapActive[i]);
      all = CityGridCellIterator_IsRequestsDone(mapActive[i]) != 0;
    }
    if (!all || !firstCellKnown) return 1;
    mbFirstLoadDone = 1;
    // A move made meanwhile still has its data to ask for: the requests stay
    // open for it, or its queue would never drain and no object be made.
    if (NumQueuedMoves() == 0) {
      StreamMgr::StopCellReq();
      return 1;
    }
  }
  while (NumQueuedMoves() > 0) {
    auto* front = *static_cast<CityGridCellIterator**>(Queue_PeekEntry(mpCellQueue, 0));
    // Freeing comes before loading: a result above 0 ends this attempt before anything new is
    // asked for.
    if (!CityGridCellIterator_IsFreeDiffData(front) && CityGridCellIterator_FreeDiffData(front) > 0) return 0;
    if (CityGridCellIterator_IsDiffLoadData(front)) {
      StreamMgr::SetCellHold(1);
      CityGridCellIterator_LoadDiffData(front);
      if (!CityGridCellIterator_IsRequestsDone(front)) return 0;
    }
    CityGridCellIterator_PrepareToLoad(front);
    Queue_DeleteEntry(mpCellQueue, 0);
    if (NumQueuedMoves() == 0) {
      StreamMgr::StopCellReq();
      break;
    }
    auto* next = *static_cast<CityGridCellIterator**>(Queue_PeekEntry(mpCellQueue, 0));
    // The next move starts from the cell just finished: with A, B queued and A done, the game cell
    // is B and the one before it A.
    StreamMgr::SetGameCell(CityGridCellIterator_CellID(next), CityGridCellIterator_CellID(front));
  }
  return 1;
}

// Each physical cell gets its views in the given order and then its extra objects. The two cursors
// are members, so a pass cut short by -1 resumes at the same cell and view.
int CellIteratorList::CreateObjects() {
  const CityGridCell* cell = CityGridCellIterator_Cell(mapActive[0]);
  int budget = kCatchUpBudget;
  // The cell's own rate applies once a first creation has been completed and at most one move has
  // outrun it. Before that the catch-up budget is used.
  if (m_gnNotCreatedCells <= 1 && mbCreationSettled && cell != nullptr) {
    budget = std::min<int>(cell->createPerFrame, kMaxCreatePerFrame);
  }
  while (mnLoadCursor < mnPhysical) {
    CityGridCellIterator* it = mapActive[mnLoadCursor];
    for (; mnViews > 0;) {
      const int spent = CityGridCellIterator_CreateView(it, maViewOrder[mnViewCursor], budget);
      if (spent == -1) return 0;
      budget -= spent;
      // The cursor stops on the last view, at 2 of 3 views, and never passes the end. If the extra
      // objects then run out of budget, the next pass repeats only that view.
      if (mnViewCursor + 1 >= mnViews) break;
      ++mnViewCursor;
    }
    const int spent = CityGridCellIterator_CreateExtraObjects(it, budget);
    if (spent == -1) return 0;
    budget -= spent;
    ++mnLoadCursor;
    mnViewCursor = 0;
  }
  mnLoadCursor = 0;
  mbLoading = 0;
  mbCreationSettled = 1;
  WithdrawBadStreaming();
  m_gnNotCreatedCells = 0;
  return 1;
}

void CellIteratorList::Update(u32, const CityCellRef& current, int firstCellKnown) {
  Arrivals();
  KeepCurrentFirst(current.cellId);
  // A player outside the world while moves have outrun creation is reported at once, without
  // waiting for the count to reach 2.
  if (m_gnNotCreatedCells > 0 && mpfPlayerInWorld != nullptr && !mpfPlayerInWorld(mpPlayerInWorldUser) &&
      !mbBadStreaming) {
    ReportBadStreaming();
  }
  if (mnActive == 0 || mnPendingPhysical > 0 || StreamMgr::IsBlockCellRequests()) return;
  if (!mbDataPhaseDone) {
    // Objects are released before any data is requested. OnCellChanged clears both flags, so each
    // accepted move runs through this phase again.
    if (!mbReleasesDone && !ReleaseObjects()) return;
    if (StreamMgr::IsCellRequestsOpen() && !RequestMoveData(firstCellKnown)) return;
    if (!StreamMgr::IsCellPhaseActive() && firstCellKnown) {
      mbDataPhaseDone = 1;
      // The tables of the moves the player may make next.
      if (const CityGridCell* cell = CityGridCellIterator_Cell(mapActive[0])) {
        u32 ids[kMaxNeighbours];
        const u32 count = std::min<u32>(cell->numPhysicalNeighbours, kMaxNeighbours);
        for (u32 n = 0; n < count; ++n) ids[n] = cell->neighbours.get()[n];
        StreamMgr::PreloadDuplicatedDataHash(CityGridCellIterator_CellID(mapActive[0]), ids, static_cast<int>(count));
      }
    }
  }
  // Creation waits until no cell data is being streamed and no move is queued, as another move
  // would change the set of cells.
  if (mbLoading && !StreamMgr::IsCellPhaseActive() && NumQueuedMoves() == 0) CreateObjects();
}

int CellIteratorList::isIdle() const {
  if (mnPending > 0) return 0;
  for (u32 i = 0; i < mnPhysical && i < mnActive; ++i) {
    for (u32 v = 0; v < mnViews; ++v) {
      if (CityGridCellIterator_ViewPending(mapActive[i], maViewOrder[v]) > 0) return 0;
    }
  }
  if (!StreamMgr::isIdle()) return 0;
  return mbLoading ? 0 : 1;
}

void CellIteratorList::OnPlayerSpawn() {
  if (mpCellQueue != nullptr) Queue_Flush(mpCellQueue);
  DeleteCellData();
  // Cleared after DeleteCellData, which leaves both flags at 1. The next Update then takes the
  // first-load path, and creation runs on the catch-up budget.
  mbFirstLoadDone = 0;
  mbCreationSettled = 0;
}

void CellIteratorList::DeleteCellData() {
  // Queued moves name iterators that go now.
  if (mpCellQueue != nullptr) Queue_Flush(mpCellQueue);
  for (u32 i = 0; i < mnActive; ++i) {
    // Data, objects and iterator go in this order, as the first two are reached through the
    // iterator.
    CityGridCellIterator_FreeAllData(mapActive[i]);
    CityGridCellIterator_DestroyCell(mapActive[i], -2);
    CityGridCellIterator_Delete(mapActive[i]);
  }
  mnActive = 0;
  for (int i = 0; i < NumDying(); ++i) {
    auto* it = *static_cast<CityGridCellIterator**>(DynArray_Element(mpDying, i));
    CityGridCellIterator_FreeAllData(it);
    CityGridCellIterator_DestroyCell(it, -2);
    CityGridCellIterator_Delete(it);
  }
  if (mpDying != nullptr) DynArray_Empty(mpDying);
  if (mpCells != nullptr) {
    // The table still holds the pending, active and dying cells, so this one walk gives up the
    // reference of each. It comes after the iterators are deleted, since they were made from these
    // cells.
    HashFixed_Call(
        mpCells, [](HashFixed* table, u32 key, void* value, void*) {
          HashFixed_Remove(table, key);
          static_cast<CellStr*>(value)->Delete(0);
        },
        nullptr);
  }
  // The pending pointers were let go through the table, so resetting the count is enough.
  mnPending = 0;
  mnPendingPhysical = 0;
  WithdrawBadStreaming();
  mnLoadCursor = mnViewCursor = 0;
  mnPhysical = 0;
  mbLoading = mbDataPhaseDone = mbReleasesDone = 0;
  mbFirstLoadDone = 1;
  mbCreationSettled = 1;
}

// An index past the active cells gives null and an id of 0; callers may pass null for an id they
// do not need.
CityGridCell* CellIteratorList::GetActiveCell(u32 index, u32* id) const {
  if (index >= mnActive) {
    if (id != nullptr) *id = 0;
    return nullptr;
  }
  if (id != nullptr) *id = CityGridCellIterator_CellID(mapActive[index]);
  return CityGridCellIterator_Cell(mapActive[index]);
}

int CellIteratorList::IsPlayerOutdoor() const {
  if (mnLoadCursor >= mnActive) return 0;
  const CityGridCell* cell = CityGridCellIterator_Cell(mapActive[mnLoadCursor]);
  return cell != nullptr && (cell->flags & CELL_FLAG_OUTDOOR) ? 1 : 0;
}
