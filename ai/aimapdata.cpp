/*
 * Checks the bytes of a map cell, fills in the offsets between its parts, and reads sectors,
 * portals and links through those offsets. AiMapData_Check and AiMapData_Relocate work out
 * positions with the same LayoutOf functions, from sizes and counts alone. The order is check,
 * relocate, read: relocation does no bounds checks of its own, and the accessors use the offsets
 * it stores. Each offset is relative to its own parent, be it cell, area, sector block or sector
 * record, so the block holds no pointers.
 */
#include "ai/aimapdata.h"

#include <algorithm>
#include <cstdio>

#include "core/heapvector.h"

namespace {

// Where a cell's parts lie, from its header alone.
struct CellLayout {
  u64 switchAt, neighboursAt, areaAt, end;
};

// The parts follow one another without gaps: header, switch table, neighbour ids of 4 bytes each,
// area. The sums are 64-bit so that a huge count cannot wrap: 0x40000000 neighbours need
// 0x100000000 bytes, which 32 bits would turn into 0, and the comparison with the cell's size then
// refuses them.
CellLayout LayoutOf(const MapCellHeader* h) {
  CellLayout l;
  l.switchAt = sizeof(MapCellHeader);
  l.neighboursAt = l.switchAt + h->switchSize.get();
  l.areaAt = l.neighboursAt + u64{h->neighbourCount.get()} * 4;
  l.end = l.areaAt + h->areaSize.get();
  return l;
}

// Offsets of an area's tables from the area, from its header alone.
struct AreaLayout {
  u64 offsetTable, sectorBlock, links, portals, controls, end;
};

// Places the tables one after another behind the 52-byte area header. With an offset table of 8
// bytes, a sector block of 100 and 3 links, the sector block starts at 60, the links at 160 and
// the portals at 172.
AreaLayout LayoutOf(const MapAreaData* a) {
  AreaLayout l;
  l.offsetTable = sizeof(MapAreaData);
  l.sectorBlock = l.offsetTable + a->offsetTableSize.get();
  l.links = l.sectorBlock + a->sectorBlockSize.get();
  l.portals = l.links + u64{a->linkCount.get()} * 4;
  l.controls = l.portals + u64{a->portalCount.get()} * sizeof(MapAreaPortalNew);
  l.end = l.controls + u64{a->controlCount.get()} * sizeof(MapAreaPortalControl);
  return l;
}

// Offsets of a sector's lists from its record.
struct SectorLayout {
  u32 planes, neighbours, portalIndices, end;
};

// The first list depends on the kind: a jump link has 4-byte sector ids there, any other sector
// has planes of 16 bytes. An ordinary sector with 4 planes and 3 portals has 64 bytes of planes,
// 12 of neighbour ids and 6 of portal indices after its record.
SectorLayout LayoutOf(const MapAreaSectorNew* s) {
  SectorLayout l;
  l.planes = sizeof(MapAreaSectorNew);
  l.neighbours = l.planes + u32{s->planeCount} * (s->kind == kMapSectorJumpLink ? 4u : 16u);
  l.portalIndices = l.neighbours + u32{s->portalCount} * 4;
  l.end = l.portalIndices + u32{s->portalCount} * 2;
  return l;
}

// Coordinates of a world: finite and within ten thousand kilometres (sums and
// products of them stay finite).
bool Sane(f32 v) { return v > -1e7f && v < 1e7f; }

bool SaneFloats(const u8* at, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (!Sane(host::ReadBig<f32>(at + i * 4))) return false;
  }
  return true;
}

// Returns false in every case, so a check can report and leave in one statement. A null why drops
// the text, and a and b are 64-bit, so formats must use the ll forms.
bool Fail(std::string* why, const char* format, unsigned long long a = 0, unsigned long long b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  if (why != nullptr) *why = text;
  return false;
}

bool CheckSwitchTable(const u8* table, u32 size, std::string* why) {
  if (size < sizeof(MapSwitchTable)) return Fail(why, "its switch table is %llu bytes, fewer than 72", size);
  const auto* t = reinterpret_cast<const MapSwitchTable*>(table);
  const u64 count = t->count.get();
  const u64 list = t->list.get();
  // The list is read in place as records, hence the multiple of 4; count was widened to 64 bits,
  // so the product cannot wrap.
  if (list % 4 != 0 || list + count * sizeof(MapSwitchEntry) > size)
    return Fail(why, "its switch list of %llu entries leaves the switch table", count);
  const u64 listEnd = list + count * sizeof(MapSwitchEntry);
  const u64 records = t->records.get();
  for (u64 i = 0; i < count; ++i) {
    const auto* e = reinterpret_cast<const MapSwitchEntry*>(table + list) + i;
    const u64 at = records + u64{e->record.get()} * kMapSwitchRecordSize;
    const u64 end = at + kMapSwitchRecordSize;
    if (end > size) return Fail(why, "switch %llu names record %llu outside the switch table", i, e->record.get());
    // Switching writes the record's flag byte: a record over the header or
    // the list would change the offsets and ids the next switch reads.
    if (at < sizeof(MapSwitchTable) || (at < listEnd && list < end))
      return Fail(why, "switch %llu names record %llu, which overlaps the switch table's header or list", i,
                  e->record.get());
  }
  return true;
}

// A sector id of this cell must name one of its sectors; ids of other cells
// are checked when they are used (their cell may not be loaded).
bool SameCellSectorOk(u32 id, u32 cellId, u32 sectorCount) {
  // The bits outside the mask are the sector index: in a cell with 10 sectors, its own ids with
  // index 0 to 9 pass and index 10 fails.
  return (id & kMapCellIdMask) != cellId || (id & ~kMapCellIdMask) < sectorCount;
}

// The relocation writes bytes 24-35 of every sector record and reads each
// record's counts to find its lists: records that share bytes would change
// each other's counts, so every record with its lists must stand apart.
bool SectorsApart(const u8* offsetTable, const u8* block, u32 sectors, std::string* why) {
  struct Extent {
    u32 at, end, index;
  };
  // The engine's heap, not the C library's: a cell that cannot be checked
  // for want of memory is refused like a flawed one.
  HeapVector<Extent> extents;
  if (!extents.resize(sectors)) return Fail(why, "no memory to check its %llu sectors apart", sectors);
  for (u32 i = 0; i < sectors; ++i) {
    const u32 at = host::ReadBig<u32>(offsetTable + u64{i} * 4);
    extents[i] = {at, at + LayoutOf(reinterpret_cast<const MapAreaSectorNew*>(block + at)).end, i};
  }
  // Once sorted by start, only neighbours in the order need comparing: if each record ends before
  // the next begins, no two overlap. Extents 0 to 40 and 40 to 90 pass, a second one starting at
  // 36 fails, and so do two sectors with the same offset.
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.at < b.at; });
  for (u32 i = 1; i < sectors; ++i) {
    if (extents[i].at < extents[i - 1].end)
      return Fail(why, "sector %llu's record overlaps sector %llu's", extents[i].index, extents[i - 1].index);
  }
  return true;
}

bool CheckArea(const u8* areaBytes, u32 size, u32 cellId, std::string* why) {
  if (size < sizeof(MapAreaData)) return Fail(why, "its area is %llu bytes, fewer than 52", size);
  const auto* a = reinterpret_cast<const MapAreaData*>(areaBytes);
  const AreaLayout l = LayoutOf(a);
  if (l.end > size) return Fail(why, "its area's tables need %llu bytes of %llu", l.end, size);
  // Multiples of 4 keep the tables behind these two aligned for reading in place.
  if (a->offsetTableSize.get() % 4 != 0 || a->sectorBlockSize.get() % 4 != 0)
    return Fail(why, "its sector tables' sizes are not multiples of 4");
  const u32 sectors = a->sectorCount.get();
  if (sectors > 0x10000) return Fail(why, "its area has %llu sectors, more than 65536", sectors);
  if (u64{sectors} * 4 > a->offsetTableSize.get()) return Fail(why, "its sector offset table is too short");
  const u32 portals = a->portalCount.get();
  const u8* block = areaBytes + l.sectorBlock;
  const u32 blockSize = a->sectorBlockSize.get();
  for (u32 i = 0; i < sectors; ++i) {
    const u32 at = host::ReadBig<u32>(areaBytes + l.offsetTable + u64{i} * 4);
    // The fixed record must lie inside the block before LayoutOf may read its counts; only then
    // can the end of its lists be tested.
    if (at % 4 != 0 || u64{at} + sizeof(MapAreaSectorNew) > blockSize)
      return Fail(why, "sector %llu lies outside the sector block (offset %llu)", i, at);
    const auto* s = reinterpret_cast<const MapAreaSectorNew*>(block + at);
    const SectorLayout sl = LayoutOf(s);
    if (u64{at} + sl.end > blockSize) return Fail(why, "sector %llu's lists leave the sector block", i);
    const bool jump = s->kind == kMapSectorJumpLink;
    // A jump link's first list holds sector ids, not floats, so it is left out here and its ids
    // are checked further down.
    if (!SaneFloats(block + at + 4, 4) || (!jump && !SaneFloats(block + at + sl.planes, s->planeCount * 4u)))
      return Fail(why, "sector %llu has a number that is not a coordinate", i);
    for (u32 k = 0; k < s->portalCount; ++k) {
      const u32 portal = host::ReadBig<u16>(block + at + sl.portalIndices + k * 2);
      if (portal >= portals) return Fail(why, "sector %llu names portal %llu, past the portal array", i, portal);
      // The two lists run in parallel: neighbour k is the sector reached through portal index k.
      if (!SameCellSectorOk(host::ReadBig<u32>(block + at + sl.neighbours + k * 4), cellId, sectors))
        return Fail(why, "sector %llu's portal %llu leads to a sector this cell does not have", i, k);
    }
    if (s->kind == kMapSectorJumpLink) {
      for (u32 k = 0; k < s->planeCount; ++k) {
        if (!SameCellSectorOk(host::ReadBig<u32>(block + at + sl.planes + k * 4), cellId, sectors))
          return Fail(why, "jump link %llu links a sector this cell does not have", i);
      }
    }
  }
  // Runs after the loop because it reads the counts of each record, which must first be known to
  // lie inside the block.
  if (!SectorsApart(areaBytes + l.offsetTable, block, sectors, why)) return false;
  for (u32 k = 0; k < portals; ++k) {
    if (!SaneFloats(areaBytes + l.portals + u64{k} * sizeof(MapAreaPortalNew), 6))
      return Fail(why, "portal %llu has an end that is not a coordinate", k);
  }
  for (u32 k = 0; k < a->controlCount.get(); ++k) {
    // A control takes 8 bytes, with the portal index in its second word.
    const u32 portal = host::ReadBig<u32>(areaBytes + l.controls + u64{k} * 8 + 4);
    if (portal >= portals) return Fail(why, "portal control %llu names portal %llu, past the portal array", k, portal);
  }
  for (u32 k = 0; k < a->linkCount.get(); ++k) {
    if (!SameCellSectorOk(host::ReadBig<u32>(areaBytes + l.links + u64{k} * 4), cellId, sectors))
      return Fail(why, "link %llu names a sector this cell does not have", k);
  }
  return true;
}

}  // namespace

// Gives null for a null area or an index past the end. The table's offsets count from the sector
// block, which itself counts from the area: a block at 60 and a table value of 40 put the record
// 100 bytes into the area. Relocation must have stored both offsets first.
const MapAreaSectorNew* MapArea_Sector(const MapAreaData* area, u32 index) {
  if (area == nullptr || index >= area->sectorCount.get()) return nullptr;
  const be_u32* table = MapArea_At<be_u32>(area, area->offsetTable);
  return reinterpret_cast<const MapAreaSectorNew*>(reinterpret_cast<const u8*>(area) + area->sectorBlock.get() +
                                                   table[index].get());
}

const MapAreaPortalNew* MapArea_Portal(const MapAreaData* area, u32 index) {
  if (area == nullptr || index >= area->portalCount.get()) return nullptr;
  return MapArea_At<MapAreaPortalNew>(area, area->portals) + index;
}

MapAreaPortalNew* MapArea_PortalMutable(const MapAreaData* area, u32 index) {
  // The portals' closed words are the one part of a loaded cell that changes.
  return const_cast<MapAreaPortalNew*>(MapArea_Portal(area, index));
}

const MapAreaPortalControl* MapArea_Controls(const MapAreaData* area) {
  return MapArea_At<MapAreaPortalControl>(area, area->controls);
}

const be_u32* MapArea_Links(const MapAreaData* area) { return MapArea_At<be_u32>(area, area->links); }

// Plane i is four floats, so plane 2 starts 32 bytes into the list. The caller keeps i below
// planeCount and does not ask this of a jump link, whose list holds ids.
Plane MapSector_Plane(const MapAreaSectorNew* s, int i) {
  const auto* f = reinterpret_cast<const be_f32*>(reinterpret_cast<const u8*>(s) + s->planes.get()) + i * 4;
  return {{f[0].get(), f[1].get(), f[2].get()}, f[3].get()};
}

const be_u32* MapSector_Neighbours(const MapAreaSectorNew* s) {
  return reinterpret_cast<const be_u32*>(reinterpret_cast<const u8*>(s) + s->neighbours.get());
}

const be_u16* MapSector_PortalIndices(const MapAreaSectorNew* s) {
  return reinterpret_cast<const be_u16*>(reinterpret_cast<const u8*>(s) + s->portalIndices.get());
}

// Reads the same list as MapSector_Plane, but as sector ids, so it is meant for jump links alone.
const be_u32* MapSector_Links(const MapAreaSectorNew* s) {
  return reinterpret_cast<const be_u32*>(reinterpret_cast<const u8*>(s) + s->planes.get());
}

V_t MapSector_Centre(const MapAreaSectorNew* s) { return {s->sphere[0].get(), s->sphere[1].get(), s->sphere[2].get()}; }
V_t MapPortal_A(const MapAreaPortalNew* p) { return {p->a[0].get(), p->a[1].get(), p->a[2].get()}; }
V_t MapPortal_B(const MapAreaPortalNew* p) { return {p->b[0].get(), p->b[1].get(), p->b[2].get()}; }

bool AiMapData_Check(const u8* data, u32 size, u32 expectedId, std::string* why) {
  if (data == nullptr || size < sizeof(MapCellHeader)) return Fail(why, "it is %llu bytes, fewer than a cell header", size);
  const auto* h = reinterpret_cast<const MapCellHeader*>(data);
  const u32 id = h->id.get();
  if ((id & ~kMapCellIdMask) != 0) return Fail(why, "its cell id %08llX has low or top bits set", id);
  if (id != expectedId) return Fail(why, "its cell id %08llX is not its entry's %08llX", id, expectedId);
  for (int i = 0; i < 3; ++i) {
    // The negated comparison also catches NaN; a flat box with equal ends passes.
    if (!Sane(h->box[i].get()) || !Sane(h->box[i + 3].get()) || !(h->box[i].get() <= h->box[i + 3].get()))
      return Fail(why, "its bounding box is empty or not made of coordinates");
  }
  // A multiple of 4 keeps the neighbour ids and the area behind the table aligned.
  if (h->switchSize.get() % 4 != 0) return Fail(why, "its switch table size %llu is not a multiple of 4", h->switchSize.get());
  const CellLayout l = LayoutOf(h);
  if (l.end > size) return Fail(why, "its parts need %llu bytes of %llu", l.end, size);
  if (h->switchSize.get() != 0 && !CheckSwitchTable(data + l.switchAt, h->switchSize.get(), why)) return false;
  // A cell without an area is valid and ends its check here.
  return h->areaSize.get() == 0 || CheckArea(data + l.areaAt, h->areaSize.get(), id, why);
}

void AiMapData_Relocate(u8* data) {
  auto* h = reinterpret_cast<MapCellHeader*>(data);
  const CellLayout l = LayoutOf(h);
  // Zero marks a part the cell does not have; a real part never starts at 0, where the header
  // lies.
  h->switchTable = h->switchSize.get() != 0 ? static_cast<u32>(l.switchAt) : 0u;
  h->neighbours = static_cast<u32>(l.neighboursAt);
  h->area = h->areaSize.get() != 0 ? static_cast<u32>(l.areaAt) : 0u;
  if (h->areaSize.get() == 0) return;
  auto* a = reinterpret_cast<MapAreaData*>(data + l.areaAt);
  const AreaLayout al = LayoutOf(a);
  // The offsets must be stored before the loop below, since MapArea_Sector finds each record
  // through offsetTable and sectorBlock.
  a->offsetTable = static_cast<u32>(al.offsetTable);
  a->sectorBlock = static_cast<u32>(al.sectorBlock);
  a->links = static_cast<u32>(al.links);
  a->portals = static_cast<u32>(al.portals);
  a->controls = static_cast<u32>(al.controls);
  a->end = static_cast<u32>(al.end);
  for (u32 i = 0; i < a->sectorCount.get(); ++i) {
    auto* s = const_cast<MapAreaSectorNew*>(MapArea_Sector(a, i));
    // The layout comes from the record's kind and counts, which these writes leave alone, so
    // relocating a checked cell twice gives the same offsets.
    const SectorLayout sl = LayoutOf(s);
    s->planes = sl.planes;
    s->neighbours = sl.neighbours;
    s->portalIndices = sl.portalIndices;
  }
}
