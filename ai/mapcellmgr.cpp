/*
 * Streams AI maps through a fixed array of slots and shares a step budget among the queued
 * requests. A slot starts out waiting; the frame update checks and relocates its data, applies the
 * stored portal states and only then lets the queries see it. Each update sets up cells, then runs
 * requests, then follows the listener, whose move to another cell releases slots and asks for new
 * ones. Removal moves the last element into the gap, so slot and request indices are not stable.
 * Portal switching writes the mission store as well as loaded maps, so cells set up later pick the
 * state up.
 */
#include "ai/mapcellmgr.h"

#include <string>

#include "ai/aiscriptargs.h"
#include "core/crc32.h"
#include "core/mempool.h"
#include "entity/persistentstore.h"
#include "host/os.h"
#include "player/playermgr.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "sound/soundscript.h"

MapCellMgr* MapCellMgr::mpInstance = nullptr;
MemPool* MapCellMgr::mpRequestPool = nullptr;
u32 MapCellMgr::snStartCellId = 0;
V_t MapCellMgr::svListenerWithoutPlayer{0, 0, 0};

namespace {

// Not owned, and left in place by Destroy, so a manager created later uses the same source.
const MapCellSource* spSource = nullptr;
VM::VMObject* spScriptTable = nullptr;

// The persisted state of a portal control: 1 open, 0 closed, -1 none.
int PersistedPortalState(u32 id) {
  const PersistentStore* store = Persistence_MissionStore();
  u32 size = 0;
  const void* record = store != nullptr ? store->Load(id, &size) : nullptr;
  // A record shorter than the 4 bytes read below counts as no record.
  if (record == nullptr || size < 4) return -1;
  return host::ReadBig<u32>(record) != 0 ? 1 : 0;
}

void PersistPortalState(u32 id, u32 open) {
  PersistentStore* store = Persistence_MissionStore();
  void* record = store != nullptr ? store->Save(id, 4, nullptr) : nullptr;
  if (record != nullptr) host::WriteBig<u32>(record, open);
}

// Applies the persisted states of the cell's portal controls; with
// keepStored, a control without a record leaves its portal as the data has
// it, otherwise the portal opens.
void ApplyPortalRecords(const MapCellHeader* cell, bool keepStored) {
  const MapAreaData* area = MapCell_Area(cell);
  if (area == nullptr) return;
  const MapAreaPortalControl* controls = MapArea_Controls(area);
  for (u32 k = 0; k < area->controlCount.get(); ++k) {
    const int state = PersistedPortalState(controls[k].id.get());
    if (state < 0 && keepStored) continue;
    // Only a stored 0 closes the portal. With keepStored false, state -1 also reaches this line
    // and gives closed = 0.
    MapArea_PortalMutable(area, controls[k].portal.get())->closed = state == 0 ? 1u : 0u;
  }
}

void ApplySwitchRecords(const MapCellHeader* cell) {
  if (cell->switchTable.get() == 0) return;
  auto* table = const_cast<u8*>(reinterpret_cast<const u8*>(cell)) + cell->switchTable.get();
  const auto* t = reinterpret_cast<const MapSwitchTable*>(table);
  const auto* list = reinterpret_cast<const MapSwitchEntry*>(table + t->list.get());
  for (u32 i = 0; i < t->count.get(); ++i) {
    // Record offsets count from the start of the switch table, not of the cell; the flag byte sits
    // 4 bytes into its record, so index 2 is two record sizes plus 4 past the records' start.
    u8* flags = table + t->records.get() + list[i].record.get() * kMapSwitchRecordSize + 4;
    // A missing record (-1) clears the bits just as a stored open state does.
    if (PersistedPortalState(list[i].id.get()) == 0) {
      *flags |= kMapSwitchFlagBits;
    } else {
      *flags &= static_cast<u8>(~kMapSwitchFlagBits);
    }
  }
}

void DActivatePortal(int nArgs, int) { MapCellMgr::ActivatePortal(aiscript::Raw(nArgs, 1)); }
void DDeactivatePortal(int nArgs, int) { MapCellMgr::DeactivatePortal(aiscript::Raw(nArgs, 1)); }

void AddScriptFunctions(VM::VMObject* table) {
  DScriptMgr::AddClassFunction(table, "area_activateportal", "aimap_area_activateportal", 2, DActivatePortal, nullptr);
  DScriptMgr::AddClassFunction(table, "area_deactivateportal", "aimap_area_deactivateportal", 2, DDeactivatePortal,
                               nullptr);
  DScriptMgr::AddFunction("aimap_area_activateportal", 2, DActivatePortal, nullptr);
  DScriptMgr::AddFunction("aimap_area_deactivateportal", 2, DDeactivatePortal, nullptr);
}

}  // namespace

void MapCellMgr_SetSource(const MapCellSource* source) { spSource = source; }

// ---- requests ----

MapReqBase::~MapReqBase() { MapCellMgr::RemoveMapRequest(this); }

int MapReqBase::GetResult() {
  if ((mnStatus & kStatusDone) == 0 || (mnStatus & kStatusFailed) != 0) return 0;
  // Clearing the done bit makes the result readable once: a second call gives 0 until the request
  // is done again. A failed request keeps both bits.
  mnStatus &= static_cast<u8>(~(kStatusDone | kStatusFailed));
  return 1;
}

int MapCellMgr::AddMapRequest(MapReqBase* request) {
  MapCellMgr* m = mpInstance;
  if (m == nullptr || request == nullptr) return 0;
  // Adding a queued request again succeeds without taking a second slot, so one removal is enough
  // to take it out.
  if (request->mbQueued != 0) return 1;
  if (m->mnRequestCount >= kMaxRequests) return 0;
  m->mapRequests[m->mnRequestCount++] = request;
  request->mbQueued = 1;
  return 1;
}

// The queue holds plain pointers, so a request must leave it before its memory goes; the base
// destructor calls this. A request that is not queued is left alone.
void MapCellMgr::RemoveMapRequest(MapReqBase* request) {
  MapCellMgr* m = mpInstance;
  if (m == nullptr) return;
  for (int i = 0; i < m->mnRequestCount; ++i) {
    if (m->mapRequests[i] != request) continue;
    // The last request fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    m->mapRequests[i] = m->mapRequests[--m->mnRequestCount];
    m->mapRequests[m->mnRequestCount] = nullptr;
    request->mbQueued = 0;
    return;
  }
}

// ---- life ----

MapCellMgr::MapCellMgr() {
  mpRequestPool = new MemPool(kMaxRequests, kRequestPageSize);
  if (spScriptTable == nullptr && VM::IsCreated()) {
    // The table is published once (locked) and kept by the global "aimap".
    NativeClass::PublishGlobal(&spScriptTable, Halvoran::Crc32("aimap").Value(), AddScriptFunctions);
  }
}

// Requests go first, which clears their queued marks while they still exist; then each cell
// reference goes back to the source.
MapCellMgr::~MapCellMgr() {
  while (mnRequestCount > 0) RemoveMapRequest(mapRequests[0]);
  for (int i = 0; i < mnCellCount; ++i) {
    if (spSource != nullptr) spSource->release(maCells[i].entry);
  }
  mnCellCount = 0;
  delete mpRequestPool;
  mpRequestPool = nullptr;
  NativeClass::Release(&spScriptTable);
}

MapCellMgr* MapCellMgr::Create() {
  if (mpInstance == nullptr) mpInstance = new MapCellMgr();
  return mpInstance;
}

void MapCellMgr::Destroy() {
  // mpInstance must stay set until the delete returns: the destructor empties the queue through
  // RemoveMapRequest, which does nothing without an instance, and its loop would then never end.
  delete mpInstance;
  mpInstance = nullptr;
  snStartCellId = 0;
}

void MapCellMgr::SetListenerWithoutPlayer(const V_t* p) { svListenerWithoutPlayer = p != nullptr ? *p : V_t{0, 0, 0}; }

// Without a manager the id is only stored; no cell is requested, and Create does not load it
// later.
void MapCellMgr::SetStartCellID(u32 id) {
  snStartCellId = id;
  MapCellMgr* m = mpInstance;
  if (m == nullptr) return;
  // With no current cell, ValidateMapCell accepts the lone new cell as soon as it is set up,
  // wherever the listener is.
  m->mnCurrentCell = -1;
  while (m->mnCellCount > 0) m->ReleaseCell(m->mnCellCount - 1);
  m->AppendCell(id);
}

// Must not be given the current cell while mnCurrentCell still names it: SetStartCellID resets the
// index first and FollowListener skips that slot.
void MapCellMgr::ReleaseCell(int i) {
  if (spSource != nullptr) spSource->release(maCells[i].entry);
  maCells[i] = maCells[--mnCellCount];
  maCells[mnCellCount] = {};
  // The last slot has moved to i, so the index follows it: with 5 cells and current 4, releasing 1
  // leaves 4 cells and current 1.
  if (mnCurrentCell == mnCellCount) mnCurrentCell = i;
}

// Does not look for duplicates; the caller makes sure the id has no slot yet. When the source
// gives no entry, no slot is used.
void MapCellMgr::AppendCell(u32 id) {
  if (spSource == nullptr) return;
  if (mnCellCount >= kMaxCells) {
    OSReport("MapCellMgr: no room for the AI map %08X; %d cells are loaded already\n", id, kMaxCells);
    return;
  }
  void* entry = spSource->request(id);
  if (entry != nullptr) maCells[mnCellCount++] = {entry, id, nullptr, kWaiting};
}

// ---- the frame ----

void MapCellMgr::Update(float) {
  MapCellMgr* m = mpInstance;
  if (m == nullptr) return;
  const V_t* player = PlayerMgr::GetPos(0);
  m->mvListener = player != nullptr ? *player : svListenerWithoutPlayer;
  // Set-up comes first so that this frame's requests can already use the new cells. Cells asked
  // for by FollowListener wait for the next update at the earliest.
  m->SetUpNewCells();
  m->RunRequests();
  m->FollowListener();
}

void MapCellMgr::SetUpNewCells() {
  for (int i = 0; i < mnCellCount; ++i) {
    Slot& slot = maCells[i];
    if (slot.state != kWaiting || spSource == nullptr) continue;
    u32 size = 0;
    u8* data = spSource->data(slot.entry, &size);
    // Not read yet: the slot stays waiting and is tried again next frame.
    if (data == nullptr) continue;
    std::string why;
    if (!AiMapData_Check(data, size, slot.id, &why)) {
      OSReport("MapCellMgr: the AI map %08X in %s is refused: %s\n", slot.id, spSource->fileName(slot.entry),
               why.c_str());
      slot.state = kRefused;
      continue;
    }
    // Relocation changes the data in place, so it follows the check and must run once per slot;
    // leaving kWaiting below ensures that.
    AiMapData_Relocate(data);
    slot.cell = reinterpret_cast<const MapCellHeader*>(data);
    // Portals without a record keep the state their data gives them here, unlike in
    // PersistenceUpdate.
    ApplyPortalRecords(slot.cell, true);
    slot.state = kSetUp;
    spSource->markSetUp(slot.entry);
  }
}

void MapCellMgr::RunRequests() {
  if (mnRequestCount == 0) return;
  // The early return above avoids a division by zero. Rounding down wastes a few steps (7 requests
  // get 4 each, 28 of 30), and the limit of 30 requests keeps the share at 1 or more.
  const int budget = kStepsPerFrame / mnRequestCount;
  for (int i = 0; i < mnRequestCount;) {
    MapReqBase* r = mapRequests[i];
    // A finished request is dropped on the pass after the one that finished it. The index stays
    // put, because the last request has moved into this place and still needs its turn.
    if (r->IsDone() != 0) {
      r->mbQueued = 0;
      mapRequests[i] = mapRequests[--mnRequestCount];
      mapRequests[mnRequestCount] = nullptr;
      continue;
    }
    r->Update(budget);
    ++i;
  }
}

void MapCellMgr::FollowListener() {
  const int current = ValidateMapCell(&mvListener);
  // Neighbours are loaded and released only when the current cell changes, so a neighbour that got
  // no slot is not asked for again while the listener stays.
  if (current == mnCurrentCell || current < 0) return;
  mnCurrentCell = current;
  // This points at the map data, not at the slot, so it stays valid while releases below move
  // slots around.
  const MapCellHeader* cell = maCells[current].cell;
  const be_u32* list = MapCell_Neighbours(cell);
  const u32 count = cell->neighbourCount.get();
  auto listed = [&](u32 id) {
    for (u32 k = 0; k < count; ++k) {
      if (list[k].get() == id) return true;
    }
    return false;
  };
  for (int i = 0; i < mnCellCount;) {
    // The current cell is kept even if its own list does not name it. Releasing before appending
    // frees slots for the new neighbours.
    if (i != mnCurrentCell && !listed(maCells[i].id)) {
      ReleaseCell(i);
      continue;
    }
    ++i;
  }
  for (u32 k = 0; k < count; ++k) {
    const u32 id = list[k].get();
    bool loaded = false;
    for (int i = 0; i < mnCellCount && !loaded; ++i) loaded = maCells[i].id == id;
    if (!loaded) AppendCell(id);
  }
}

// ---- queries ----

int MapCellMgr::ValidateMapCell(const V_t* p) {
  const MapCellMgr* m = mpInstance;
  if (m == nullptr) return -1;
  // Before a first current cell is chosen, only a single set-up cell counts, and its box is not
  // tested.
  if (m->mnCurrentCell < 0) return m->mnCellCount == 1 && m->maCells[0].state == kSetUp ? 0 : -1;
  const Slot& current = m->maCells[m->mnCurrentCell];
  if (current.state != kSetUp) return -1;
  // The current cell is tried first, so where boxes overlap the answer does not flip between
  // cells.
  if (MapCell_Holds(current.cell, p)) return m->mnCurrentCell;
  for (int i = 0; i < m->mnCellCount; ++i) {
    if (i != m->mnCurrentCell && m->maCells[i].state == kSetUp && MapCell_Holds(m->maCells[i].cell, p)) return i;
  }
  // A point outside every set-up box stays with the current cell; GetCell gives null for it
  // instead.
  return m->mnCurrentCell;
}

const MapCellHeader* MapCellMgr::GetCell(const V_t* p) {
  const MapCellMgr* m = mpInstance;
  if (m == nullptr) return nullptr;
  for (int i = 0; i < m->mnCellCount; ++i) {
    if (m->maCells[i].state == kSetUp && MapCell_Holds(m->maCells[i].cell, p)) return m->maCells[i].cell;
  }
  return nullptr;
}

const MapCellHeader* MapCellMgr::GetCell(u32 sectorId) {
  const MapCellMgr* m = mpInstance;
  if (m == nullptr || sectorId == kMapAreaNoSector) return nullptr;
  for (int i = 0; i < m->mnCellCount; ++i) {
    if (m->maCells[i].state == kSetUp && m->maCells[i].id == (sectorId & kMapCellIdMask)) return m->maCells[i].cell;
  }
  return nullptr;
}

const MapAreaData* MapCellMgr::GetCellArea(u32 sectorId) {
  const MapCellHeader* cell = GetCell(sectorId);
  const MapAreaData* area = cell != nullptr ? MapCell_Area(cell) : nullptr;
  return area != nullptr && area->sectorCount.get() != 0 ? area : nullptr;
}

// ---- portal switching ----

void MapCellMgr::SwitchPortals(u32 id, u32 closed) {
  for (int i = 0; i < mnCellCount; ++i) {
    if (maCells[i].state != kSetUp) continue;
    const MapAreaData* area = MapCell_Area(maCells[i].cell);
    if (area == nullptr) continue;
    const MapAreaPortalControl* controls = MapArea_Controls(area);
    for (u32 k = 0; k < area->controlCount.get(); ++k) {
      // No early exit: several controls, in one cell or in different cells, may carry the same id.
      if (controls[k].id.get() == id) MapArea_PortalMutable(area, controls[k].portal.get())->closed = closed;
    }
  }
}

void MapCellMgr::ActivatePortal(u32 id) {
  // Stored even without a manager or a loaded cell; SetUpNewCells applies the record when the cell
  // arrives.
  PersistPortalState(id, 1);
  if (mpInstance != nullptr) mpInstance->SwitchPortals(id, 0);
}

void MapCellMgr::DeactivatePortal(u32 id) {
  PersistPortalState(id, 0);
  if (mpInstance != nullptr) mpInstance->SwitchPortals(id, 1);
}

void MapCellMgr::PersistenceUpdate() {
  const MapCellMgr* m = mpInstance;
  if (m == nullptr) return;
  for (int i = 0; i < m->mnCellCount; ++i) {
    if (m->maCells[i].state != kSetUp) continue;
    // With keepStored false, a portal without a record is opened, even if its map data had it
    // closed.
    ApplyPortalRecords(m->maCells[i].cell, false);
    ApplySwitchRecords(m->maCells[i].cell);
  }
}
