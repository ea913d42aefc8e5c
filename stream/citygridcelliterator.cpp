/*
 * Carries one city cell through its life: its stream data is requested list by list, its grid
 * instances gain and lose this cell's reference, and its locks are given back. New sorts the
 * instance indices into pending and held; the create calls move instances from pending to held,
 * and the destroy calls release what is held and then refill pending from the cell's record.
 * Requests, creation and release can stop partway, because the request counters and the counts in
 * a split keep their place between calls. PrepareToLoad must run before a new load, or the
 * counters stay where the last one ended.
 */
#include "stream/citygridcelliterator.h"

#include <cstring>

#include "core/snipheap.h"
#include "host/os.h"
#include "stream/citygrid.h"
#include "stream/icsstr.h"
#include "stream/mesh3ddatastr.h"
#include "stream/mesh3dstr.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "stream/texromstr.h"

namespace {

// The lists in the order their data is requested: what the others need
// first, the meshes last (they wait for their data and textures).
constexpr CellList kRequestOrder[CELL_NUM_LISTS] = {CELL_LIST_SUBCELLS, CELL_LIST_INSTANCES, CELL_LIST_COLLISION,
                                                        CELL_LIST_TEXTURES, CELL_LIST_MESHDATA,  CELL_LIST_MESHES};
// The data type of each list (and of each release list), in the record's order.
constexpr u8 kListType[CELL_NUM_LISTS] = {STREAM_TYPE_CELL, STREAM_TYPE_INSTANCE, STREAM_TYPE_COLLISION,
                                          STREAM_TYPE_MESH, STREAM_TYPE_MESHDATA, STREAM_TYPE_TEXTURE};

// A locked priority request of one element of a list (a sub-cell's entry
// is asked for as not physical; cells are always read with priority).
void RequestElement(CellList list, u32 id) {
  switch (list) {
    case CELL_LIST_SUBCELLS: CellStr::Create(id, 0, 1); break;
    case CELL_LIST_INSTANCES: RomInstanceStr::Create(id, 1, 1); break;
    case CELL_LIST_COLLISION: IcsStr::Create(id, 1, 1); break;
    case CELL_LIST_MESHES: Mesh3dStr::Create(id, 1, 1); break;
    case CELL_LIST_MESHDATA: Mesh3dDataStr::Create(id, 1, 1); break;
    case CELL_LIST_TEXTURES: TexRomStr::Create(id, 1, 1); break;
    default: break;
  }
}

// Takes the grid instances of a list of indices into a split: pending, or,
// in a physical cell, held at once when referenced already. Indices beyond
// the grid are left out.
bool FillSplit(CityGridCellIterator::Split* split, const GridDefinition* grid, const be_u16* indices, u32 count,
               bool physical, u32 cellId) {
  split->pendingCount = split->heldCount = 0;
  split->pending = split->held = nullptr;
  if (count == 0) return true;
  // One block serves both arrays, and each half has room for the whole list, since an instance can
  // sit in either. For 3 indices it has 6 pointers, pending from 0 and held from 3. Only the
  // pending pointer may be freed.
  auto** arrays = static_cast<CityGridInstance**>(_Mem_Alloc(2 * count * static_cast<u32>(sizeof(CityGridInstance*))));
  if (arrays == nullptr) return false;
  split->pending = arrays;
  split->held = arrays + count;
  u32 ignored = 0;
  for (u32 i = 0; i < count; ++i) {
    CityGridInstance* instance = GridDefinition_Instance(grid, indices[i]);
    if (instance == nullptr) {
      ++ignored;
      continue;
    }
    if (physical && instance->refCount > 0) {
      CityGridInstance_CreateInstanceA(instance);
      split->held[split->heldCount++] = instance;
    } else {
      split->pending[split->pendingCount++] = instance;
    }
  }
  if (ignored > 0) {
    OSReport("CityGridCellIterator - cell %08X lists %u instances beyond the grid's %u; they are ignored\n", cellId,
             ignored, grid->numInstances.get());
  }
  return true;
}

// The whole list pending again (after every held instance was let go).
void RefillPending(CityGridCellIterator::Split* split, const GridDefinition* grid, const be_u16* indices, u32 count) {
  // The arrays were sized for the cell's list when the split was filled, so the same list has to
  // come back here.
  split->pendingCount = 0;
  for (u32 i = 0; i < count; ++i) {
    if (CityGridInstance* instance = GridDefinition_Instance(grid, indices[i])) {
      split->pending[split->pendingCount++] = instance;
    }
  }
}

// Compacts pending in place: kept is at most i, so no instance is overwritten before it was looked
// at. With reference counts 0, 1, 0 the first and third stay, as entries 0 and 1, and the second
// moves to held.
void MoveReferencedToHeld(CityGridCellIterator::Split* split) {
  u32 kept = 0;
  for (u32 i = 0; i < split->pendingCount; ++i) {
    CityGridInstance* instance = split->pending[i];
    if (instance->refCount > 0) {
      CityGridInstance_CreateInstanceA(instance);
      split->held[split->heldCount++] = instance;
    } else {
      split->pending[kept++] = instance;
    }
  }
  split->pendingCount = kept;
}

// Takes instances from the end of pending and returns the number of new objects, or -1 if some
// instances are left. With reference counts 0, 1, 0 and a budget of 1, the third is made, the
// second is held at no cost although the budget is used up, and the first stops the loop: the
// result is -1.
int CreateSplit(CityGridCellIterator::Split* split, int budget) {
  int spent = 0;
  while (split->pendingCount > 0) {
    CityGridInstance* instance = split->pending[split->pendingCount - 1];
    if (instance->refCount == 0) {
      // Only a new object costs.
      if (budget != CITY_BUDGET_UNLIMITED && spent >= budget) break;
      ++spent;
    }
    CityGridInstance_CreateInstanceA(instance);
    split->held[split->heldCount++] = instance;
    --split->pendingCount;
  }
  return split->pendingCount > 0 ? -1 : spent;
}

// Releases from the end of held and returns the budget left. An unlimited budget comes back as -2,
// and 0 means finished with nothing to spare, so -1 is the sign that objects are still held. With
// 2 held on their last reference, a budget of 2 gives 0, while a budget of 1 releases one and
// gives -1.
int DestroySplit(CityGridCellIterator::Split* split, const GridDefinition* grid, const be_u16* indices, u32 count,
                 int budget) {
  if (split->heldCount == 0) return budget;
  while (split->heldCount > 0) {
    CityGridInstance* instance = split->held[split->heldCount - 1];
    if (instance->refCount == 1 && budget != CITY_BUDGET_UNLIMITED) {
      // Its object goes with this reference.
      if (budget <= 0) return -1;
      --budget;
    }
    CityGridInstance_ReleaseInstanceA(instance);
    --split->heldCount;
  }
  // Until this point the instances already released are in neither array. A destroy that returned
  // -1 must be carried through before the split is created again, or those instances would be
  // missing from it.
  RefillPending(split, grid, indices, count);
  return budget;
}

const be_u16* ExtraList(const CityGridCell* cell, u32* count) {
  *count = cell != nullptr ? cell->numExtras.get() : 0;
  return cell != nullptr ? cell->extras.get() : nullptr;
}

// Requests the list's elements from its counter up to end; false when the
// stream manager refused one (the counter stays on it).
bool RequestList(CityGridCellIterator* it, const CityGridCell* cell, CellList list, u32 end) {
  const be_u32* ids = cell->lists[list].get();
  // A reference into the iterator, so the place reached survives a refusal. A list already through
  // returns true without asking the stream manager and doesn't hold up the lists after it.
  u32& counter = it->requestCounters[list];
  while (counter < end) {
    if (!StreamMgr::IsAddCityRequest()) return false;
    RequestElement(list, ids[counter]);
    ++counter;
  }
  return true;
}

}  // namespace

CityGridCellIterator* CityGridCellIterator_New(GridDefinition* grid, CellStr* cellStr) {
  CityGridCell* cell = cellStr != nullptr ? cellStr->CityGridCell() : nullptr;
  if (cell == nullptr || grid == nullptr) return nullptr;
  auto* it = static_cast<CityGridCellIterator*>(_Mem_Alloc(sizeof(CityGridCellIterator)));
  if (it == nullptr) return nullptr;
  std::memset(static_cast<void*>(it), 0, sizeof *it);
  it->grid = grid;
  it->cellStr = cellStr;
  it->numViews = cell->numViews;
  const bool physical = cellStr->mnPhysical != 0;
  bool ok = true;
  for (u32 v = 0; v < it->numViews && ok; ++v) {
    u32 count = 0;
    const be_u16* list = CityGridCellIterator_ViewList(cell, v, &count);
    ok = FillSplit(&it->views[v], grid, list, count, physical, cellStr->mvId);
  }
  u32 extraCount = 0;
  const be_u16* extra = ExtraList(cell, &extraCount);
  if (ok) ok = FillSplit(&it->extra, grid, extra, extraCount, physical, cellStr->mvId);
  if (!ok) {
    OSReport("CityGridCellIterator - no memory for the instance lists of cell %08X\n", cellStr->mvId);
    // In a physical cell, filling may already have taken references, which Delete doesn't give
    // back. The zeroed splits that were not reached have nothing held, and the unlimited budget
    // lets this finish in one call.
    CityGridCellIterator_DestroyCell(it, CITY_BUDGET_UNLIMITED);
    CityGridCellIterator_Delete(it);
    return nullptr;
  }
  return it;
}

// Frees memory only: references still held would stay on the grid instances, so DestroyCell has to
// finish first. The held arrays lie inside the pending blocks and go with them.
void CityGridCellIterator_Delete(CityGridCellIterator* it) {
  if (it == nullptr) return;
  for (CityGridCellIterator::Split& split : it->views) Mem_Free(split.pending);
  Mem_Free(it->extra.pending);
  Mem_Free(it);
}

void CityGridCellIterator_Init(CityGridCellIterator* it) { CityGridCellIterator_PrepareToLoad(it); }

void CityGridCellIterator_PrepareToLoad(CityGridCellIterator* it) {
  it->requestsDone = 0;
  it->releaseDone = 0;
  std::memset(it->requestCounters, 0, sizeof it->requestCounters);
  it->countersStarted = 0;
}

void CityGridCellIterator_SetPhysical(CityGridCellIterator* it) {
  for (u32 v = 0; v < it->numViews; ++v) MoveReferencedToHeld(&it->views[v]);
  MoveReferencedToHeld(&it->extra);
}

void CityGridCellIterator_LoadAllData(CityGridCellIterator* it) {
  const CityGridCell* cell = CityGridCellIterator_Cell(it);
  if (cell == nullptr) return;
  // Done once per load, since a second time would lose the place reached. With a total of 10 and a
  // difference of 4, requests begin at element 4; if 3 are accepted before a refusal, the next
  // call goes on at 7.
  if (!it->countersStarted) {
    // The difference part came with the move; the rest is read now.
    for (u32 i = 0; i < CELL_NUM_LISTS; ++i) it->requestCounters[i] = cell->counts[i].difference;
    it->countersStarted = 1;
  }
  for (CellList list : kRequestOrder) {
    // A refusal ends the whole call instead of trying the next list, which keeps the request order
    // across calls.
    if (!RequestList(it, cell, list, cell->counts[list].total)) return;
  }
  it->requestsDone = 1;
}

void CityGridCellIterator_LoadDiffData(CityGridCellIterator* it) {
  const CityGridCell* cell = CityGridCellIterator_Cell(it);
  if (cell == nullptr || !CityGridCellIterator_IsDiffLoadData(it)) return;
  for (CellList list : kRequestOrder) {
    if (!RequestList(it, cell, list, cell->counts[list].difference)) return;
  }
  it->requestsDone = 1;
}

int CityGridCellIterator_FreeDiffData(CityGridCellIterator* it) {
  const CityGridCell* cell = CityGridCellIterator_Cell(it);
  int deferred = 0;
  if (cell != nullptr) {
    for (u32 list = 0; list < CELL_NUM_LISTS; ++list) {
      const be_u32* ids = cell->releaseLists[list].get();
      for (u32 i = 0; i < cell->releaseLengths[list]; ++i) {
        StreamDataEntry* entry = StreamMgr::FindEntry(ids[i], kListType[list]);
        if (entry == nullptr || !(entry->mvFlags & StreamDataEntry::FLAG_LOCKED)) continue;
        // An entry that only the lock holds goes; meshes, mesh data, textures
        // and entries whose read is on its way go later.
        const bool goesLater = entry->mnRefCount == 0 && ((entry->mvFlags & StreamDataEntry::FLAG_READ_QUEUED) ||
                                                          StreamDataEntry::IsDrawnData(entry->mvType));
        // goesLater has to be worked out before this call, because the entry may be gone after it.
        entry->Delete(1);
        if (goesLater) ++deferred;
      }
    }
  }
  // Set without a cell record too, when there is nothing to release, so that a wait on this flag
  // can end.
  it->releaseDone = 1;
  return deferred;
}

void CityGridCellIterator_FreeAllData(CityGridCellIterator* it) {
  const CityGridCell* cell = CityGridCellIterator_Cell(it);
  if (cell != nullptr && cell->counts[CELL_LIST_SUBCELLS].total > cell->counts[CELL_LIST_SUBCELLS].difference) {
    for (u32 list = 0; list < CELL_NUM_LISTS; ++list) {
      const be_u32* ids = cell->lists[list].get();
      for (u32 i = 0; i < cell->counts[list].total; ++i) {
        if (StreamDataEntry* entry = StreamMgr::FindEntry(ids[i], kListType[list])) entry->Delete(1);
      }
    }
  }
  // Runs whether or not the lists were walked, so a cell that has only its difference part still
  // gets its locks released.
  StreamMgr::DeletePrestreamedData(0);
  it->requestsDone = 0;
  it->releaseDone = 0;
}

int CityGridCellIterator_IsDiffLoadData(const CityGridCellIterator* it) {
  const CityGridCell* cell = CityGridCellIterator_Cell(it);
  return cell != nullptr && !(cell->flags & CELL_FLAG_NO_DIFFERENCE) ? 1 : 0;
}

// While cell requests are blocked the result is -1 even if nothing is pending. A result of 0 can
// mean no cell record, no such view, or simply no new object needed.
int CityGridCellIterator_CreateView(CityGridCellIterator* it, u32 view, int budget) {
  if (CityGridCellIterator_Cell(it) == nullptr) return 0;
  if (StreamMgr::IsBlockCellRequests()) return -1;
  if (view >= it->numViews) return 0;
  return CreateSplit(&it->views[view], budget);
}

int CityGridCellIterator_CreateExtraObjects(CityGridCellIterator* it, int budget) {
  if (CityGridCellIterator_Cell(it) == nullptr) return 0;
  return CreateSplit(&it->extra, budget);
}

// Also works without the cell record: the index list is then empty, but held instances are still
// released and pending ends up empty.
int CityGridCellIterator_DestroyView(CityGridCellIterator* it, u32 view, int budget) {
  const CityGridCell* cell = CityGridCellIterator_Cell(it);
  if (view >= it->numViews) return budget;
  u32 count = 0;
  const be_u16* list = CityGridCellIterator_ViewList(cell, view, &count);
  return DestroySplit(&it->views[view], it->grid, list, count, budget);
}

int CityGridCellIterator_DestroyExtraObjects(CityGridCellIterator* it, int budget) {
  u32 count = 0;
  const be_u16* list = ExtraList(CityGridCellIterator_Cell(it), &count);
  return DestroySplit(&it->extra, it->grid, list, count, budget);
}

// One budget runs through the views in order and then the extra objects: of 5, a view that uses 3
// leaves 2 for the next. A budget of 0 doesn't stop the loop by itself, as later views may have
// nothing held or only instances referenced elsewhere. After -1, the next call passes the finished
// views at once.
int CityGridCellIterator_DestroyCell(CityGridCellIterator* it, int budget) {
  for (u32 v = 0; v < it->numViews; ++v) {
    budget = CityGridCellIterator_DestroyView(it, v, budget);
    if (budget == -1) return -1;
  }
  return CityGridCellIterator_DestroyExtraObjects(it, budget);
}

u32 CityGridCellIterator_ViewPending(const CityGridCellIterator* it, u32 view) {
  if (it == nullptr || CityGridCellIterator_Cell(it) == nullptr || view >= it->numViews) return 0;
  return it->views[view].pendingCount;
}

const be_u16* CityGridCellIterator_ViewList(const CityGridCell* cell, u32 view, u32* count) {
  if (cell == nullptr || view >= cell->numViews) {
    *count = 0;
    return nullptr;
  }
  const CellView* list = CityGridCell_View(cell, view);
  *count = list->count;
  return CityGridCell_ViewIndices(list);
}

u32 CityGridCellIterator_CellID(const CityGridCellIterator* it) { return it->cellStr != nullptr ? it->cellStr->mvId : 0; }

CityGridCell* CityGridCellIterator_Cell(const CityGridCellIterator* it) {
  return it != nullptr && it->cellStr != nullptr ? it->cellStr->CityGridCell() : nullptr;
}

CellStr* CityGridCellIterator_CellStr(const CityGridCellIterator* it) { return it->cellStr; }

int CityGridCellIterator_isPhysical(const CityGridCellIterator* it) {
  return it->cellStr != nullptr && it->cellStr->mnPhysical != 0 ? 1 : 0;
}

int CityGridCellIterator_IsRequestsDone(const CityGridCellIterator* it) { return it->requestsDone; }

int CityGridCellIterator_IsFreeDiffData(const CityGridCellIterator* it) { return it->releaseDone; }
