// The city's work for one held cell: it requests the cell's data from the
// stream manager a little at a time, creates the objects of the cell's views
// and extra objects within a per-frame budget (each taking a reference on its
// grid instance), releases them again within a budget, and gives back the
// cell's data locks. The cell iterator list decides which iterator works
// when.
//
// Per view and for the extra objects, an instance is pending (no reference
// from this cell yet) or held (one reference from this cell). Budgets count
// objects made or let go; a budget of -2 is never exhausted. Operations that
// run out of budget return -1 and resume where they stopped on the next call.
#pragma once

#include "host/types.h"
#include "host/bigendian.h"
#include "stream/cellstr.h"

struct CityGridInstance;
struct GridDefinition;

constexpr int CITY_BUDGET_UNLIMITED = -2;

struct CityGridCellIterator {
  struct Split {
    u32 pendingCount;
    CityGridInstance** pending;
    u32 heldCount;
    CityGridInstance** held;
  };
  GridDefinition* grid;
  CellStr* cellStr;
  u32 numViews;
  Split views[CELL_MAX_VIEWS];
  u16 requestsDone;
  u16 releaseDone;
  Split extra;
  u32 requestCounters[CELL_NUM_LISTS];
  u32 countersStarted;  // LoadAllData has moved the counters to the lists' difference counts
};

// A new iterator for a cell whose record has arrived (null otherwise, or
// without memory). Instances that the grid lacks are left out. In a physical
// cell, instances that already have references are held at once.
CityGridCellIterator* CityGridCellIterator_New(GridDefinition* grid, CellStr* cellStr);
void CityGridCellIterator_Delete(CityGridCellIterator* it);
// Clears the request state and counters.
void CityGridCellIterator_Init(CityGridCellIterator* it);
void CityGridCellIterator_PrepareToLoad(CityGridCellIterator* it);
// The cell became physical: instances already referenced elsewhere are held.
void CityGridCellIterator_SetPhysical(CityGridCellIterator* it);

// Requests (locked, priority reads) while the stream manager takes city
// requests; requests done once every list is through. LoadAllData requests
// the lists beyond their difference part, LoadDiffData the difference part.
void CityGridCellIterator_LoadAllData(CityGridCellIterator* it);
void CityGridCellIterator_LoadDiffData(CityGridCellIterator* it);
// Releases the locks of the cell's release lists; how many entries wait for
// a later deletion.
int CityGridCellIterator_FreeDiffData(CityGridCellIterator* it);
// Releases the locks of the cell's lists (when it had more than its
// difference part) and every lock the stream manager holds.
void CityGridCellIterator_FreeAllData(CityGridCellIterator* it);
int CityGridCellIterator_IsDiffLoadData(const CityGridCellIterator* it);

// Units spent, or -1 while instances remain pending (or, for CreateView, while
// the stream manager blocks cell requests); 0 without a cell.
int CityGridCellIterator_CreateView(CityGridCellIterator* it, u32 view, int budget);
int CityGridCellIterator_CreateExtraObjects(CityGridCellIterator* it, int budget);
// The budget left, or -1 when it ran out with objects still held.
int CityGridCellIterator_DestroyView(CityGridCellIterator* it, u32 view, int budget);
int CityGridCellIterator_DestroyExtraObjects(CityGridCellIterator* it, int budget);
int CityGridCellIterator_DestroyCell(CityGridCellIterator* it, int budget);
u32 CityGridCellIterator_ViewPending(const CityGridCellIterator* it, u32 view);

// The grid-instance indices of a view of the cell (null and 0 for a view it
// lacks).
const be_u16* CityGridCellIterator_ViewList(const CityGridCell* cell, u32 view, u32* count);

u32 CityGridCellIterator_CellID(const CityGridCellIterator* it);
CityGridCell* CityGridCellIterator_Cell(const CityGridCellIterator* it);
CellStr* CityGridCellIterator_CellStr(const CityGridCellIterator* it);
int CityGridCellIterator_isPhysical(const CityGridCellIterator* it);
int CityGridCellIterator_IsRequestsDone(const CityGridCellIterator* it);
int CityGridCellIterator_IsFreeDiffData(const CityGridCellIterator* it);
