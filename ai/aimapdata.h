// The AI map of one world cell as it lies on the disc and in memory: the
// cell header, the switch table, the neighbour cells' ids and the area (its
// sectors, the link list, the portals and the portal controls). The data is
// big-endian and used in place; the map cell manager checks a freshly read
// cell (AiMapData_Check) and then relocates it (AiMapData_Relocate).
//
// Every "pointer" of the format is stored as a byte offset from the start of
// the structure it belongs to (the cell header, the area, the sector record,
// the switch table), so a relocated cell is position independent; the
// relocation writes these offsets from the layout and never trusts the ones
// the file holds.
#pragma once

#include <string>

#include "core/snipgeom.h"
#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kMapAreaNoSector = 0xFFFFFFFFu;
// A sector id is (cell id) | (sector index); a cell id has its low 16 bits
// and its top bit clear.
constexpr u32 kMapCellIdMask = 0x7FFF0000u;
constexpr u32 kMapSectorIndexMask = 0x0000FFFFu;

struct MapCellHeader {
  be_u32 id;
  be_f32 box[6];  // minimum x, y, z, maximum x, y, z
  be_u32 neighbourCount;
  be_u32 neighbours;   // offset of the neighbour id list
  be_u32 area;         // offset of the area, 0 without one
  be_u32 areaSize;     // 0: the cell has no area
  be_u32 switchTable;  // offset of the switch table, 0 without one
  be_u32 switchSize;
  be_u32 unused[3];
};
static_assert(sizeof(MapCellHeader) == 64);

// Sector kinds.
enum : u8 {
  kMapSectorWalk = 0,
  kMapSectorJumpLink = 1,  // no hull: its "planes" are the ids of the sectors it links
  kMapSectorNoHull = 2,
};

struct MapAreaSectorNew {
  be_u32 unused;
  be_f32 sphere[4];  // centre x, y, z, radius
  u8 kind;
  u8 unused21;
  u8 portalCount;
  u8 planeCount;  // a jump link: the count of linked sector ids
  be_u32 planes;         // offset from the record
  be_u32 portalIndices;  // offset from the record: u16 each
  be_u32 neighbours;     // offset from the record: u32 sector id each
};
static_assert(sizeof(MapAreaSectorNew) == 36);

struct MapAreaPortalNew {
  be_f32 a[3];  // first end
  be_f32 b[3];  // second end
  be_u32 closed;  // 0 open, 1 closed
};
static_assert(sizeof(MapAreaPortalNew) == 28);

struct MapAreaPortalControl {
  be_u32 id;  // name id, also the persistence key of the portal's state
  be_u32 portal;
};
static_assert(sizeof(MapAreaPortalControl) == 8);

struct MapAreaData {
  be_u32 sectorCount;
  be_u32 linkCount;
  be_u32 portalCount;
  be_u32 controlCount;
  be_u32 unused;
  be_u32 offsetTableSize;
  be_u32 sectorBlockSize;
  be_u32 offsetTable;  // offsets from the area
  be_u32 sectorBlock;
  be_u32 links;
  be_u32 portals;
  be_u32 controls;
  be_u32 end;
};
static_assert(sizeof(MapAreaData) == 52);

// The switch table: its count at 10, the offsets (from the table) of the
// switchable records (52 bytes each, flag byte at 4) at 56 and of the switch
// list ({switch id, record index} pairs) at 68.
struct MapSwitchTable {
  u8 unused0[10];
  be_u16 count;
  u8 unused12[44];
  be_u32 records;
  u8 unused60[8];
  be_u32 list;
};
static_assert(sizeof(MapSwitchTable) == 72);

struct MapSwitchEntry {
  be_u32 id;
  be_u32 record;
};
constexpr u32 kMapSwitchRecordSize = 52;
constexpr u8 kMapSwitchFlagBits = 0x0E;

// ---- reading a relocated cell ----

inline const MapAreaData* MapCell_Area(const MapCellHeader* cell) {
  return cell->area.get() == 0 ? nullptr
                               : reinterpret_cast<const MapAreaData*>(reinterpret_cast<const u8*>(cell) + cell->area.get());
}
inline const be_u32* MapCell_Neighbours(const MapCellHeader* cell) {
  return reinterpret_cast<const be_u32*>(reinterpret_cast<const u8*>(cell) + cell->neighbours.get());
}
inline bool MapCell_Holds(const MapCellHeader* cell, const V_t* p) {
  return p->x >= cell->box[0].get() && p->y >= cell->box[1].get() && p->z >= cell->box[2].get() &&
         p->x <= cell->box[3].get() && p->y <= cell->box[4].get() && p->z <= cell->box[5].get();
}

template <class T>
const T* MapArea_At(const MapAreaData* area, const be_u32& offset) {
  return reinterpret_cast<const T*>(reinterpret_cast<const u8*>(area) + offset.get());
}
// The sector record of an index (null past the sector count).
const MapAreaSectorNew* MapArea_Sector(const MapAreaData* area, u32 index);
const MapAreaPortalNew* MapArea_Portal(const MapAreaData* area, u32 index);
MapAreaPortalNew* MapArea_PortalMutable(const MapAreaData* area, u32 index);
const MapAreaPortalControl* MapArea_Controls(const MapAreaData* area);
const be_u32* MapArea_Links(const MapAreaData* area);

// A sector's lists.
Plane MapSector_Plane(const MapAreaSectorNew* s, int i);
const be_u32* MapSector_Neighbours(const MapAreaSectorNew* s);
const be_u16* MapSector_PortalIndices(const MapAreaSectorNew* s);
const be_u32* MapSector_Links(const MapAreaSectorNew* s);  // a jump link's linked sectors
V_t MapSector_Centre(const MapAreaSectorNew* s);
V_t MapPortal_A(const MapAreaPortalNew* p);
V_t MapPortal_B(const MapAreaPortalNew* p);

// ---- checking and relocating a freshly read cell ----

// True when the size bytes at data hold a cell the queries can trust: every
// size, count and offset inside the data, every portal index inside the
// cell's portal array, every same-cell sector id inside its sector table, no
// two sector records sharing a byte, the switch table's records and list
// inside the table with no switched record over the table's header or list,
// and the cell id equal to expectedId (the stream entry's id) with its low
// 16 bits and top bit clear.
// Otherwise *why says what is wrong. data must be 4-byte aligned.
bool AiMapData_Check(const u8* data, u32 size, u32 expectedId, std::string* why);
// Writes the offsets of a checked cell from its layout (idempotent).
void AiMapData_Relocate(u8* data);
