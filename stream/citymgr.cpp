/*
 * Follows the player from cell to cell and turns each move into work for the cell iterator list.
 * While running, Update finds the player's cell, queues the new cell and its neighbours for
 * loading and the old ones for release, strikes out what both queues share, and offers the rest to
 * the list. Permanent objects go beside this path and wait in an array until their data is ready.
 * RenderCell draws from the current cell's views in the order Update took from the camera.
 * Shutdown also advances inside Update, which must go on being called until isDead returns 1.
 */
#include "stream/citymgr.h"

#include <cmath>

#include "core/dynarray.h"
#include "core/hashfixed.h"
#include "core/snipqueue.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/os.h"
#include "render/rendermgr.h"
#include "stream/cellstr.h"
#include "stream/citygrid.h"
#include "stream/citygridcelliterator.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"

u8 CityMgr::gvRenderID = 0;

namespace {

bool IsPhysicalNeighbour(const CityGridCell* cell, u32 id) {
  const be_u32* neighbours = cell->neighbours.get();
  for (u32 n = 0; n < cell->numPhysicalNeighbours; ++n) {
    if (neighbours[n] == id) return true;
  }
  return false;
}

int FindRef(const Queue* queue, u32 id) {
  for (int i = 0; i < queue->count; ++i) {
    if (static_cast<const CityCellRef*>(Queue_PeekEntry(queue, i))->cellId == id) return i;
  }
  return -1;
}

}  // namespace

CityMgr::CityMgr(GridDefinition* grid) : mpGrid(grid) {
  StreamMgr::InitCityMemory(grid);
  mpLoadQueue = Queue_New(kQueueRefs, sizeof(CityCellRef));
  mpReleaseQueue = Queue_New(kQueueRefs, sizeof(CityCellRef));
  mpList = new CellIteratorList(grid);
  mpPendingPermanent = DynArray_New(sizeof(RomInstanceStr*));
  if (mpPendingPermanent != nullptr) DynArray_Grow(mpPendingPermanent, kPermanentRoom);
  mpDynamicObjects = HashFixed_New(kDynamicBuckets, kDynamicEntries);
}

CityMgr::~CityMgr() {
  delete mpList;
  Queue_Delete(mpLoadQueue);
  Queue_Delete(mpReleaseQueue);
  for (int i = 0; i < NumPendingPermanent(); ++i) {
    (*static_cast<RomInstanceStr**>(DynArray_Element(mpPendingPermanent, i)))->Delete(0);
  }
  DynArray_Delete(mpPendingPermanent);
  HashFixed_Delete(mpDynamicObjects);
}

int CityMgr::NumPendingPermanent() const { return DynArray_NumElements(mpPendingPermanent); }

int CityMgr::isIdle() const { return mpList != nullptr && mpList->isIdle() && NumPendingPermanent() == 0 ? 1 : 0; }

void CityMgr::SetBadStreamingCB(CellIteratorList::BadStreamingCB callback, void* user) {
  if (mpList != nullptr) mpList->SetBadStreamingCB(callback, user);
}

void CityMgr::SetIsPlayerInWorldCB(CellIteratorList::PlayerInWorldCB callback, void* user) {
  if (mpList != nullptr) mpList->SetIsPlayerInWorldCB(callback, user);
}

// Views 0, 1, 2, 3 face +x, +z, -x, -z; the two the camera faces most come
// first, the one behind it last.
void CityMgr::SetViewOrderFrom(const V_t& forward) {
  static constexpr u32 kOrders[8][4] = {
      {0, 1, 3, 2}, {1, 0, 2, 3},  // x > 0, z > 0
      {0, 3, 1, 2}, {3, 0, 2, 1},  // x > 0, z <= 0
      {2, 1, 3, 0}, {1, 2, 0, 3},  // x <= 0, z > 0
      {2, 3, 1, 0}, {3, 2, 0, 1},  // x <= 0, z <= 0
  };
  // The row is 4 for x <= 0, plus 2 for z <= 0, plus 1 unless x is larger in size than z. A
  // forward of x 0.9 and z -0.3 gives row 2, that is +x, -z, +z, -x. A zero vector gives row 7,
  // still inside the table.
  const int row = (forward.x > 0 ? 0 : 4) + (forward.z > 0 ? 0 : 2) + (std::fabs(forward.x) > std::fabs(forward.z) ? 0 : 1);
  for (int i = 0; i < 4; ++i) maViewOrder[i] = kOrders[row][i];
  if (mpList != nullptr) mpList->SetViewOrder(4, maViewOrder);
}

void CityMgr::CreateReadyPermanentObjects() {
  for (int i = NumPendingPermanent() - 1; i >= 0; --i) {
    RomInstanceStr* entry = *static_cast<RomInstanceStr**>(DynArray_Element(mpPendingPermanent, i));
    if (!entry->isReady()) continue;
    // The entry leaves the array even if the grid has no such instance, or isIdle would wait on it
    // for good. Its stream reference stays until RemovePermanentObjects gives it back.
    DynArray_Remove(mpPendingPermanent, i);
    if (CityGridInstance* instance = GridDefinition_FindInstanceIndex(mpGrid, entry->mvId)) {
      CityGridInstance_CreateInstanceA(instance);
    }
  }
}

// While adds are not allowed, the load refs stay queued for a later frame, but the list is still
// updated and releases still go out.
void CityMgr::HandQueuesToList(bool addsAllowed) {
  CityCellRef ref;
  if (addsAllowed) {
    while (Queue_Get(mpLoadQueue, &ref)) mpList->Add(ref);
  }
  // The first load holds its cell requests open until the player's cell is
  // known, which happens only while the city runs: a city shut down before
  // that (the program ending, or the mission left, during its loading
  // screen) takes the cell as known, or its cell phase would never close and
  // the shutdown would wait on it for good.
  const bool firstCellKnown = mbFirstCellKnown || mnState == STATE_SHUTTING_DOWN;
  mpList->Update(15, mCurrent, static_cast<int>(firstCellKnown));
  while (Queue_Get(mpReleaseQueue, &ref)) mpList->Remove(ref);
}

void CityMgr::Update(float, const V_t& position, const V_t& forward) {
  mvPreviousPosition = mvPosition;
  mvPreviousForward = mvForward;
  mvPosition = position;
  mvForward = forward;
  // Runs in every state, so that objects still pending at shutdown can be made and the count that
  // shutdown waits for can reach 0.
  CreateReadyPermanentObjects();
  SetViewOrderFrom(forward);
  switch (mnState) {
    case STATE_START:
      mnState = STATE_STARTING;
      break;
    case STATE_STARTING:
      mnState = STATE_RUNNING;
      break;
    case STATE_RUNNING:
      // No cell is entered while the renderer finishes a move.
      if (RenderMgr_IsFinishMove() == 0) ValidateCell(position);
      if (mpCurrentCell != nullptr) ReadReleaseSetup();
      HandQueuesToList(!StreamMgr::IsBlockCellRequests());
      break;
    case STATE_SHUTTING_DOWN:
      HandQueuesToList(!StreamMgr::IsBlockCellRequests());
      if (mpList->isIdle() && NumPendingPermanent() == 0) {
        mpList->DeleteCellData();
        // These point at records of cells whose data the list has just deleted. With them null,
        // RenderCell returns before it reads a view.
        mpCurrentCell = mpSettledCell = nullptr;
        ComponentContainerMgr::Flush();
        StreamMgr::FlushDelayedDelete();
        mnState = STATE_DRAINING;
      }
      break;
    case STATE_DRAINING:
      if (StreamMgr::FlushDelayedDelete() == 0) mnState = STATE_DEAD;
      break;
    default:
      break;
  }
}

void CityMgr::ValidateCell(const V_t& position) {
  // After a start, the first active cell is taken as the player's, without a test of the position.
  if (mpCurrentCell == nullptr) {
    u32 id = 0;
    CityGridCell* first = mpList->NumOfActive() > 0 ? mpList->GetActiveCell(0, &id) : nullptr;
    if (first == nullptr) return;
    CityCellRef_Init(&mCurrent, id, 1);
    mpCurrentCell = first;
    mbFirstCellKnown = 1;
    return;
  }
  // The current cell is tested before the others, so where cells overlap the player stays in it
  // until he has left it.
  if (CityGridCell_IsInside(mpCurrentCell, &position)) return;
  u32 index = 0;
  u32 id = 0;
  CityGridCell* found = nullptr;
  for (u32 i = 0; i < mpList->NumOfActive(); ++i) {
    u32 candidateId = 0;
    CityGridCell* candidate = mpList->GetActiveCell(i, &candidateId);
    if (candidate == nullptr || candidateId == mCurrent.cellId || !CityGridCell_IsInside(candidate, &position)) continue;
    index = i;
    id = candidateId;
    found = candidate;
    break;
  }
  if (found == nullptr) return;
  if (!IsPhysicalNeighbour(mpCurrentCell, id)) {
    // A jump goes through a shared neighbour, one cell at a time: the last
    // physical neighbour of the current cell that also neighbours the target.
    u32 shared = 0;
    const be_u32* neighbours = mpCurrentCell->neighbours.get();
    for (u32 n = 0; n < mpCurrentCell->numPhysicalNeighbours; ++n) {
      if (IsPhysicalNeighbour(found, neighbours[n])) shared = neighbours[n];
    }
    // With 0 there is no shared neighbour and the move goes straight to the target. If the current
    // cell has physical neighbours 11, 12 and 13 and the target has 11 and 12, shared ends as 12,
    // which becomes the current cell; a later update goes on from there.
    if (shared != 0) {
      // Until the shared neighbour is held, the player stays where he was.
      bool held = false;
      for (u32 i = 0; i < mpList->NumOfActive() && !held; ++i) {
        u32 candidateId = 0;
        CityGridCell* candidate = mpList->GetActiveCell(i, &candidateId);
        if (candidate != nullptr && candidateId == shared) {
          index = i;
          id = candidateId;
          found = candidate;
          held = true;
        }
      }
      if (!held) return;
    }
  }
  CityCellRef_Init(&mCurrent, id, 1);
  mpCurrentCell = found;
  // ReadReleaseSetup has not run for this move yet, so mSettled is still the cell being left and
  // mnPreviousSettledId the one before it. On a way through cells 5, 6 and 7, entering 7 passes 5
  // to the list, and 7 and 6 to SetGameCell.
  if (mpList->OnCellChanged(index, mnPreviousSettledId)) StreamMgr::SetGameCell(id, mSettled.cellId);
}

void CityMgr::PutCellAndNeighbours(Queue* queue, u32 id, const CityGridCell* cell) {
  CityCellRef ref;
  CityCellRef_Init(&ref, id, 1);
  Queue_Put(queue, &ref);
  const be_u32* neighbours = cell->neighbours.get();
  for (u32 n = 0; n < cell->numNeighbours; ++n) {
    CityCellRef_Init(&ref, neighbours[n], n < cell->numPhysicalNeighbours);
    Queue_Put(queue, &ref);
  }
}

// A cell in both queues stays held. Moving from cell 1 with neighbours 2, 3, 4 to cell 2 with
// neighbours 1, 3, 5 leaves just 5 to load and 4 to release. If a shared cell changes between
// physical and not, the list is told its new state.
void CityMgr::CancelCommonRefs() {
  for (int i = mpLoadQueue->count - 1; i >= 0; --i) {
    const CityCellRef load = *static_cast<const CityCellRef*>(Queue_PeekEntry(mpLoadQueue, i));
    const int r = FindRef(mpReleaseQueue, load.cellId);
    if (r < 0) continue;
    const CityCellRef release = *static_cast<const CityCellRef*>(Queue_PeekEntry(mpReleaseQueue, r));
    Queue_DeleteEntry(mpLoadQueue, i);
    Queue_DeleteEntry(mpReleaseQueue, r);
    if ((load.physical != 0) != (release.physical != 0)) mpList->UpdateRef(load);
  }
}

void CityMgr::ReadReleaseSetup() {
  if (mpSettledCell != nullptr && mCurrent.cellId == mSettled.cellId) return;
  // The old refs are queued before mSettled is overwritten below. After SetStartCellID there is no
  // settled cell, and only loads are queued.
  if (mpSettledCell != nullptr) PutCellAndNeighbours(mpReleaseQueue, mSettled.cellId, mpSettledCell);
  PutCellAndNeighbours(mpLoadQueue, mCurrent.cellId, mpCurrentCell);
  mnPreviousSettledId = mSettled.cellId;
  mSettled = mCurrent;
  mpSettledCell = mpCurrentCell;
  CancelCommonRefs();
  mpList->UpdateCellLoadList(1);
}

// The frame stamp is set before Render, so an instance listed in several views gets one try per
// RenderCell, whatever the result. Only results 1 and 2 count as drawn and use up the render
// budget.
int CityMgr::DrawInstance(CityGridInstance* instance) {
  ComponentContainer* object = instance->object.get();
  if (object == nullptr || !(object->mvFlags & kRenderFlag) || instance->drawnFrame == gvRenderID) return 0;
  instance->drawnFrame = gvRenderID;
  const int result = object->Render(1);
  return result == 1 || result == 2 ? 1 : 0;
}

void CityMgr::RenderCell() {
  // 0 is the drawn-frame number of an instance never drawn: the count skips
  // it when it wraps, or such an instance would be passed over in that frame.
  if (++gvRenderID == 0) gvRenderID = 1;
  mnLastDrawn = 0;
  if (mpCurrentCell == nullptr) return;
  struct Cursor {
    const be_u16* list;
    u32 count;
    u32 next;
    bool done() const { return next >= count; }
  } cursors[4];
  for (int k = 0; k < 4; ++k) {
    cursors[k].list = CityGridCellIterator_ViewList(mpCurrentCell, maViewOrder[k], &cursors[k].count);
    cursors[k].next = 0;
  }
  int drawn = 0;
  // Each round takes one instance from each view that has any left, and the rounds end when the
  // two foremost views are through. With 2, 5, 9 and 9 instances there are five rounds, and the
  // last two views get 5 each. Instances not drawn are passed without cost to the budget.
  while (drawn < kRenderBudget && !(cursors[0].done() && cursors[1].done())) {
    for (int k = 0; k < 4 && drawn < kRenderBudget; ++k) {
      Cursor& c = cursors[k];
      if (c.done()) continue;
      if (CityGridInstance* instance = GridDefinition_Instance(mpGrid, c.list[c.next])) drawn += DrawInstance(instance);
      ++c.next;
    }
  }
  mnLastDrawn = drawn;
  // The dynamic objects are drawn whatever the budget says.
  HashFixed_Call(
      mpDynamicObjects,
      [](HashFixed*, u32, void* value, void* user) {
        auto* self = static_cast<CityMgr*>(user);
        self->mnLastDrawn += self->DrawInstance(static_cast<CityGridInstance*>(value));
      },
      this);
}

void CityMgr::SetStartCellID(u32 id) {
  if (mpList != nullptr) {
    mpList->OnPlayerSpawn();
    ComponentContainerMgr::Flush();
    StreamMgr::FlushDelayedDelete();
  }
  Queue_Flush(mpLoadQueue);
  Queue_Flush(mpReleaseQueue);
  // Only the id is known here; mpCurrentCell stays null until ValidateCell finds an active cell.
  // Clearing the settled cell as well keeps ReadReleaseSetup from queueing releases for the old
  // place.
  CityCellRef_Init(&mCurrent, id, 1);
  CityCellRef_Init(&mSettled, 0, 0);
  mnPreviousSettledId = 0;
  Queue_Put(mpLoadQueue, &mCurrent);
  mpCurrentCell = mpSettledCell = nullptr;
  mbFirstCellKnown = 0;
  StreamMgr::SetGameCell(id, 0);
}

void CityMgr::AddPermanentObjects(int count, const u32* ids) {
  for (int i = 0; i < count; ++i) {
    RomInstanceStr* entry = RomInstanceStr::Create(ids[i], 0, 0);
    if (entry == nullptr) continue;
    if (!DynArray_Add(mpPendingPermanent, &entry)) {
      OSReport("CityMgr - no memory to keep the permanent object %08X\n", ids[i]);
      entry->Delete(0);
    }
  }
}

// Undoes up to two references per object: the stream entry's from AddPermanentObjects and, once
// the object was made, the grid instance's from CreateReadyPermanentObjects. An id found in the
// pending array has only the first.
void CityMgr::RemovePermanentObjects(int count, const u32* ids) {
  for (int i = 0; i < count; ++i) {
    bool created = true;
    // One not yet made holds no grid reference.
    for (int p = NumPendingPermanent() - 1; p >= 0; --p) {
      if ((*static_cast<RomInstanceStr**>(DynArray_Element(mpPendingPermanent, p)))->mvId != ids[i]) continue;
      DynArray_Remove(mpPendingPermanent, p);
      created = false;
      break;
    }
    if (StreamDataEntry* entry = StreamMgr::FindEntry(ids[i], STREAM_TYPE_INSTANCE)) entry->Delete(0);
    CityGridInstance* instance = GridDefinition_FindInstanceIndex(mpGrid, ids[i]);
    if (created && instance != nullptr && instance->refCount > 0) CityGridInstance_ReleaseInstanceA(instance);
  }
  ComponentContainerMgr::Flush();
}

void CityMgr::SetObjectDynamicState(CityGridInstance* instance, int on) {
  const u32 id = instance->instanceId;
  if (on) {
    if (HashFixed_Find(mpDynamicObjects, id) == nullptr) HashFixed_Insert(mpDynamicObjects, id, instance);
  } else {
    HashFixed_RemoveSpecific(mpDynamicObjects, id, instance);
  }
}

void CityMgr::DestroyCityInstance(CityGridInstance* instance) {
  CityGridInstance_DestroyInstanceA(instance, mpDynamicObjects);
}
