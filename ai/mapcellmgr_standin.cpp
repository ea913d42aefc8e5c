// STANDIN for the MapCellMgr: see mapcellmgr.h.
#include "ai/mapcellmgr.h"

#include "core/standincalls.h"

namespace {
// Holds the last id given to SetStartCellID, or 0 before any call and after Destroy.
u32 snStartCell = 0;
}

void MapCellMgr::Create() { StandinCalls_Record("MapCellMgr::Create"); }
void MapCellMgr::Destroy() {
  StandinCalls_Record("MapCellMgr::Destroy");
  snStartCell = 0;
}
void MapCellMgr::Reset() { StandinCalls_Record("MapCellMgr::Reset"); }
// Stores the id besides recording the call, so GetStartCellID can return it; no cell is loaded
// here.
void MapCellMgr::SetStartCellID(u32 id) {
  StandinCalls_Record("MapCellMgr::SetStartCellID");
  snStartCell = id;
}
u32 MapCellMgr::GetStartCellID() { return snStartCell; }
void MapCellMgr::Update(float) { StandinCalls_Record("MapCellMgr::Update"); }
void MapCellMgr::Render() { StandinCalls_Record("MapCellMgr::Render"); }
