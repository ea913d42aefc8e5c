// An AI-map cell as the map cell manager takes it from the stream: checked
// against the bytes read (in a heap block of exactly that size), relocated
// and set up, then every query run over it: the sector of each sector's
// centre and of points round it, the nearest sectors by point and by ray,
// the ground planes, the clear ways and side crossings between sectors, the
// smoothing on each portal, portal switching, persisted states, and a path
// search from the first sector to every other one, to its end. A mission
// store holds the switched states, so that a mission start's re-application
// switches the portals and the switch table's records, twice over (a first
// pass must leave the table as the second one reads it).
#include <cstdint>
#include <cstring>

#include "ai/maparea.h"
#include "ai/mapcellmgr.h"
#include "ai/mrapath.h"
#include "core/snipheap.h"
#include "tests/entity/teststores.h"

namespace {

u8* gBlock = nullptr;
u32 gSize = 0;
u32 gId = 0;
int gEntry = 0;  // the one entry the source hands out

void* Request(u32 id) { return id == gId ? &gEntry : nullptr; }
void Release(void*) {}
u8* Data(void*, u32* size) {
  *size = gSize;
  return gBlock;
}
void MarkSetUp(void*) {}
const char* FileName(void*) { return "fuzz_a.wii"; }
const MapCellSource kMapCellSource = {Request, Release, Data, MarkSetUp, FileName};

// Switches off the first ids of the switch list (a door script), then
// applies the states as a mission start and a restart do.
void Switches(const MapCellHeader* cell) {
  if (cell->switchTable.get() != 0) {
    const u8* table = reinterpret_cast<const u8*>(cell) + cell->switchTable.get();
    const auto* t = reinterpret_cast<const MapSwitchTable*>(table);
    const auto* list = reinterpret_cast<const MapSwitchEntry*>(table + t->list.get());
    for (u32 i = 0; i < t->count.get() && i < 8; ++i) {
      if (i % 2 == 0) MapCellMgr::DeactivatePortal(list[i].id.get());
    }
  }
  MapCellMgr::PersistenceUpdate();
  MapCellMgr::PersistenceUpdate();
}

void Queries(const MapCellHeader* cell) {
  const MapAreaData* area = MapCell_Area(cell);
  if (area == nullptr) return;
  const u32 id = cell->id.get();
  const u32 count = area->sectorCount.get();
  MRAPath* search = MRAPath::Create();
  MRAPath::AStarPath path[12];
  for (u32 i = 0; i < count && i < 64; ++i) {
    const MapAreaSectorNew* s = MapArea_Sector(area, i);
    const V_t c = MapSector_Centre(s);
    const V_t near{c.x + 0.3f, c.y - 0.5f, c.z - 0.3f};
    volatile u32 found = MapArea_SectorFind(&c) ^ MapArea_SectorFind(&near);
    u32 close = 0;
    found = found ^ static_cast<u32>(MapArea_SectorCloseBy(&near, &close));
    Ray ray{near, {0.6f, 0.0f, 0.8f}, 5.0f};
    float fraction = 0;
    found = found ^ static_cast<u32>(MapArea_SectorCloseBy(&ray, &close, &fraction));
    Plane ground{{0, 1, 0}, 0};
    MapArea_GetGndPlane(&ground, id | i);
    V_t p = near;
    MapArea_AdjustPoint2GndPlane(&p, &ground);
    u32 test = id | i;
    found = found ^ static_cast<u32>(MapArea_SectorTest(&near, &test));
    found = found ^ static_cast<u32>(MapArea_Clear2Position(id | i, &near));
    const V_t far{c.x + 7.0f, c.y, c.z + 3.0f};
    volatile float side = MapArea_PositionOnSectorSide(id | i, &c, &far);
    (void)side;
    (void)found;
    if (search != nullptr) {
      search->Setup(path, 12, id, id | i, &near, &c);
      for (int step = 0; step < 20000 && search->IsDone() == 0; ++step) search->Update(30);
      s8 index = -1;
      if (search->GetResult(&index) != 0 && index >= 12) __builtin_trap();  // past the path array
    }
  }
  MRAPath::Destroy(search);
  for (u32 k = 0; k < area->portalCount.get() && k < 64; ++k) {
    const MapAreaPortalNew* portal = MapArea_Portal(area, k);
    const V_t from{0, 0, 0}, to{3, 0, 4};
    V_t out{};
    MapArea_SmoothPath(&out, portal, &from, &to);
    MapArea_GetPortalVector(&out, portal, &from);
    MapArea_PortalTestPoint(portal, &from, &to);
  }
  const MapAreaPortalControl* controls = MapArea_Controls(area);
  for (u32 k = 0; k < area->controlCount.get() && k < 8; ++k) MapCellMgr::DeactivatePortal(controls[k].id.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  if (size > 0x40000) return 0;
  static const bool ready = [] {
    MapCellMgr_SetSource(&kMapCellSource);
    MapCellMgr::Create();
    return true;
  }();
  (void)ready;
  // The mission's store, empty for each input.
  const TestStores stores;
  gSize = static_cast<u32>(size);
  gBlock = static_cast<u8*>(_Mem_AllocAlign(gSize > 0 ? gSize : 1, ALIGN_32));
  if (gBlock == nullptr) return 0;
  std::memcpy(gBlock, data, size);
  // The entry's id is the one the cell claims, so that the rest is reached.
  gId = size >= 4 ? (static_cast<u32>(data[0]) << 24 | static_cast<u32>(data[1]) << 16) : 0x00010000u;
  MapCellMgr::SetStartCellID(gId);
  MapCellMgr::Update(0);
  const MapCellMgr* m = MapCellMgr::mpInstance;
  for (int i = 0; i < m->GetCellCount(); ++i) {
    if (m->GetSlot(i).state != MapCellMgr::kSetUp) continue;
    Queries(m->GetSlot(i).cell);
    Switches(m->GetSlot(i).cell);
  }
  gId = 0;
  MapCellMgr::SetStartCellID(0xFFFF0000u);  // lets the block go
  Mem_Free(gBlock);
  gBlock = nullptr;
  return 0;
}
