/*
 * Turns a description of floor boxes, jumps and doors into the binary AI-map data of each cell.
 * BuildAiMaps puts each box into a cell as a sector, joins sectors through portals, adds a sector
 * for each jump, and lets doors control the portals they stand on; only then does it write the
 * cells out. The order matters, since jumps look up boxes already placed and doors look for
 * portals already made. Sectors refer to each other by id across cells, but to portals by index
 * within their own cell. AiMapBoxesAround is a separate helper that makes the floor boxes around
 * obstacles.
 */
#include "tools/discwriter/aimapwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/aimapdata.h"
#include "tools/discwriter/bytes.h"

namespace discwriter {

namespace {

constexpr f32 kTouch = 1e-3f;   // sides closer than this are shared
// The shortest overlap of two sides that becomes a portal; boxes that meet only at a corner
// overlap by 0 and stay unlinked.
constexpr f32 kMinPortal = 0.05f;

struct PortalOut {
  V_t a, b;
  u32 closed = 0;
};

struct SectorOut {
  u8 kind = kMapSectorWalk;
  std::vector<Plane> planes;
  std::vector<u32> links;  // a jump link's linked sectors
  V_t centre{0, 0, 0};
  f32 radius = 0;
  std::vector<std::pair<u16, u32>> portals;  // {portal index in the cell, neighbour sector id}
};

// A cell while it is being built. It points at its spec in the description, which must outlive it.
struct CellOut {
  const AiMapCellSpec* spec;
  std::vector<SectorOut> sectors;
  std::vector<PortalOut> portals;
  std::vector<std::pair<u32, u32>> controls;  // {control id, portal index}
};

struct Where {
  int cell;
  u32 index;
};

// Compares x and z only and counts the edges as inside, so a point on the border of two cells lies
// in both.
bool Inside(const f32* box, f32 x, f32 z) { return x >= box[0] && x <= box[3] && z >= box[2] && z <= box[5]; }

std::string Text(const char* format, double a = 0, double b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

u16 AddPortal(CellOut& cell, const V_t& a, const V_t& b) {
  cell.portals.push_back({a, b, 0});
  return static_cast<u16>(cell.portals.size() - 1);
}

// Joins two sectors both ways. Within one cell they share a single portal; across cells each cell
// gets its own copy, because portal indices mean nothing outside their cell. Both sectors must
// already be in their cells.
void Link(std::vector<CellOut>& cells, const Where& s, u32 sId, const Where& t, u32 tId, const V_t& a, const V_t& b) {
  const u16 ps = AddPortal(cells[s.cell], a, b);
  const u16 pt = s.cell == t.cell ? ps : AddPortal(cells[t.cell], a, b);
  cells[s.cell].sectors[s.index].portals.push_back({ps, tId});
  cells[t.cell].sectors[t.index].portals.push_back({pt, sId});
}

// The side two boxes share, as a segment; false when they share none.
bool SharedSide(const AiMapBox& p, const AiMapBox& q, V_t* a, V_t* b) {
  // Floors up to 0.5 apart still join, and the portal then lies at the higher one.
  if (std::fabs(p.y - q.y) > 0.5f) return false;
  const f32 y = std::max(p.y, q.y);
  for (const f32 x : {p.x1, p.x0}) {
    // Sides are compared only when they face each other, p's far side with q's near side or the
    // reverse. With p over x 0 to 4, z 0 to 4 and q over x 4 to 8, z 2 to 6, the portal runs from
    // z 2 to 4 at x 4.
    if (std::fabs(x - (x == p.x1 ? q.x0 : q.x1)) > kTouch) continue;
    const f32 lo = std::max(p.z0, q.z0), hi = std::min(p.z1, q.z1);
    if (hi - lo < kMinPortal) continue;
    *a = {x, y, lo};
    *b = {x, y, hi};
    return true;
  }
  for (const f32 z : {p.z1, p.z0}) {
    if (std::fabs(z - (z == p.z1 ? q.z0 : q.z1)) > kTouch) continue;
    const f32 lo = std::max(p.x0, q.x0), hi = std::min(p.x1, q.x1);
    if (hi - lo < kMinPortal) continue;
    *a = {lo, y, z};
    *b = {hi, y, z};
    return true;
  }
  return false;
}

bool OnSide(const AiMapBox& box, f32 x, f32 z) {
  const bool inX = x >= box.x0 - kTouch && x <= box.x1 + kTouch;
  const bool inZ = z >= box.z0 - kTouch && z <= box.z1 + kTouch;
  return (inZ && (std::fabs(x - box.x0) <= kTouch || std::fabs(x - box.x1) <= kTouch)) ||
         (inX && (std::fabs(z - box.z0) <= kTouch || std::fabs(z - box.z1) <= kTouch));
}

// A point p is inside a plane when n·p <= d: for a side at x0 = 2 the normal is -x and d is -2,
// which holds for x >= 2.
SectorOut BoxSector(const AiMapBox& b, f32 ceiling) {
  SectorOut s;
  // Floor (normal down: its negation is the ground plane), ceiling, sides.
  s.planes = {{{0, -1, 0}, -b.y},  {{0, 1, 0}, b.y + ceiling}, {{-1, 0, 0}, -b.x0},
              {{1, 0, 0}, b.x1},   {{0, 0, -1}, -b.z0},        {{0, 0, 1}, b.z1}};
  s.centre = {(b.x0 + b.x1) * 0.5f, b.y, (b.z0 + b.z1) * 0.5f};
  const f32 dx = b.x1 - b.x0, dz = b.z1 - b.z0;
  s.radius = 0.5f * std::sqrt(dx * dx + dz * dz + ceiling * ceiling);
  return s;
}

// Appends the header, then the planes (16 bytes each) or a jump's linked ids (4 each), then
// neighbour ids, then portal indices. Offsets count from the sector's own start. The portal count
// is one byte, which BuildAiMaps checks before writing.
void AppendSector(std::vector<u8>& block, const SectorOut& s) {
  MapAreaSectorNew r{};
  r.sphere[0] = s.centre.x;
  r.sphere[1] = s.centre.y;
  r.sphere[2] = s.centre.z;
  r.sphere[3] = s.radius;
  r.kind = s.kind;
  r.portalCount = static_cast<u8>(s.portals.size());
  const bool jump = s.kind == kMapSectorJumpLink;
  r.planeCount = static_cast<u8>(jump ? s.links.size() : s.planes.size());
  const u32 listsAt = sizeof(MapAreaSectorNew) + r.planeCount * (jump ? 4u : 16u);
  r.planes = static_cast<u32>(sizeof(MapAreaSectorNew));
  r.neighbours = listsAt;
  r.portalIndices = listsAt + r.portalCount * 4u;
  AppendBytes(block, r);
  if (jump) {
    for (u32 id : s.links) AppendBig32(block, id);
  } else {
    for (const Plane& p : s.planes) {
      for (f32 v : {p.n.x, p.n.y, p.n.z, p.d}) AppendBigFloat(block, v);
    }
  }
  for (const auto& [portal, neighbour] : s.portals) AppendBig32(block, neighbour);
  // Indices take 2 bytes each, so an odd number of them leaves the block off a multiple of 4; the
  // padding brings the next sector's offset back to one.
  for (const auto& [portal, neighbour] : s.portals) AppendBig16(block, portal);
  while (block.size() % 4 != 0) block.push_back(0);
}

// The offsets inside the area count from the area's start, those in the cell header from the
// cell's start, and those in the offset table from the start of the sector block.
std::vector<u8> WriteCell(const CellOut& cell) {
  std::vector<u8> area;
  MapAreaData a{};
  a.sectorCount = static_cast<u32>(cell.sectors.size());
  a.portalCount = static_cast<u32>(cell.portals.size());
  a.controlCount = static_cast<u32>(cell.controls.size());
  std::vector<u8> offsets, block;
  for (const SectorOut& s : cell.sectors) {
    AppendBig32(offsets, static_cast<u32>(block.size()));
    AppendSector(block, s);
  }
  a.offsetTableSize = static_cast<u32>(offsets.size());
  a.sectorBlockSize = static_cast<u32>(block.size());
  const u32 portalsAt = static_cast<u32>(sizeof(MapAreaData) + offsets.size() + block.size());
  a.offsetTable = static_cast<u32>(sizeof(MapAreaData));
  a.sectorBlock = static_cast<u32>(sizeof(MapAreaData) + offsets.size());
  // No bytes are written for links, so their offset is the same as that of the portals.
  a.links = portalsAt;
  a.portals = portalsAt;
  a.controls = portalsAt + a.portalCount.get() * static_cast<u32>(sizeof(MapAreaPortalNew));
  a.end = a.controls.get() + a.controlCount.get() * static_cast<u32>(sizeof(MapAreaPortalControl));
  AppendBytes(area, a);
  area.insert(area.end(), offsets.begin(), offsets.end());
  area.insert(area.end(), block.begin(), block.end());
  for (const PortalOut& p : cell.portals) {
    MapAreaPortalNew r{};
    r.a[0] = p.a.x, r.a[1] = p.a.y, r.a[2] = p.a.z;
    r.b[0] = p.b.x, r.b[1] = p.b.y, r.b[2] = p.b.z;
    r.closed = p.closed;
    AppendBytes(area, r);
  }
  // The 8 bytes written here for each control must match the size of MapAreaPortalControl, from
  // which the end offset is worked out.
  for (const auto& [id, portal] : cell.controls) {
    AppendBig32(area, id);
    AppendBig32(area, portal);
  }
  std::vector<u8> out;
  MapCellHeader h{};
  h.id = cell.spec->id;
  for (int i = 0; i < 6; ++i) h.box[i] = cell.spec->box[i];
  h.neighbourCount = static_cast<u32>(cell.spec->neighbours.size());
  h.neighbours = static_cast<u32>(sizeof(MapCellHeader));
  h.area = static_cast<u32>(sizeof(MapCellHeader) + cell.spec->neighbours.size() * 4);
  h.areaSize = static_cast<u32>(area.size());
  AppendBytes(out, h);
  for (u32 id : cell.spec->neighbours) AppendBig32(out, id);
  out.insert(out.end(), area.begin(), area.end());
  return out;
}

}  // namespace

// Returns false with a message at the first fault. The out list is appended to, and on a late
// failure may already hold some cells.
bool BuildAiMaps(const AiMapDesc& desc, std::vector<std::pair<u32, std::vector<u8>>>* out, std::string* error) {
  std::vector<CellOut> cells;
  for (const AiMapCellSpec& spec : desc.cells) {
    // A sector's id is the cell id with the sector index put into its low bits, so those bits must
    // be clear: 0x20000 and index 3 give 0x20003.
    if ((spec.id & ~kMapCellIdMask) != 0 || spec.id == 0) {
      *error = Text("the AI-map cell id %.0f has low or top bits set", spec.id);
      return false;
    }
    cells.push_back({&spec, {}, {}, {}});
  }
  // Runs parallel to desc.boxes: entry i tells where box i became a sector.
  std::vector<Where> where;
  for (size_t i = 0; i < desc.boxes.size(); ++i) {
    const AiMapBox& b = desc.boxes[i];
    const f32 mx = (b.x0 + b.x1) * 0.5f, mz = (b.z0 + b.z1) * 0.5f;
    int c = -1;
    // The box's centre picks the first cell that holds it; both opposite corners must then lie in
    // that same cell, so a box across a border is refused.
    for (size_t k = 0; k < cells.size() && c < 0; ++k) {
      if (Inside(desc.cells[k].box, mx, mz)) c = static_cast<int>(k);
    }
    if (c < 0 || !Inside(desc.cells[c].box, b.x0, b.z0) || !Inside(desc.cells[c].box, b.x1, b.z1)) {
      *error = Text("the AI-map box at (%.2f, %.2f) does not lie in one cell", mx, mz);
      return false;
    }
    where.push_back({c, static_cast<u32>(cells[c].sectors.size())});
    cells[c].sectors.push_back(BoxSector(b, desc.ceiling));
  }
  auto idOf = [&](const Where& w) { return cells[w.cell].spec->id | w.index; };
  for (size_t i = 0; i < desc.boxes.size(); ++i) {
    // Starting at i + 1 visits each pair once, so two boxes are never linked twice.
    for (size_t j = i + 1; j < desc.boxes.size(); ++j) {
      V_t a, b;
      if (SharedSide(desc.boxes[i], desc.boxes[j], &a, &b)) {
        Link(cells, where[i], idOf(where[i]), where[j], idOf(where[j]), a, b);
      }
    }
  }
  // Finds the box whose side holds the middle of the segment, with its floor within 0.5 of it;
  // where two boxes share that side, the earlier one is taken.
  auto boxOf = [&](const V_t& a, const V_t& b) {
    const f32 x = (a.x + b.x) * 0.5f, y = (a.y + b.y) * 0.5f, z = (a.z + b.z) * 0.5f;
    for (size_t i = 0; i < desc.boxes.size(); ++i) {
      if (OnSide(desc.boxes[i], x, z) && std::fabs(desc.boxes[i].y - y) <= 0.5f) return static_cast<int>(i);
    }
    return -1;
  };
  for (const AiMapJump& j : desc.jumps) {
    const int from = boxOf(j.fromA, j.fromB), to = boxOf(j.toA, j.toB);
    if (from < 0 || to < 0) {
      *error = Text("a jump link's end at (%.2f, %.2f) lies on no AI-map box's side", j.fromA.x, j.fromA.z);
      return false;
    }
    const Where f = where[from], t = where[to];
    CellOut& cell = cells[f.cell];
    // The jump's sector goes into the cell it starts from, after the box sectors, so their ids do
    // not change. Its index is taken before it is appended.
    const Where jw{f.cell, static_cast<u32>(cell.sectors.size())};
    SectorOut link;
    link.kind = kMapSectorJumpLink;
    link.links = {idOf(f), idOf(t)};
    const f32 fy = desc.boxes[from].y, ty = desc.boxes[to].y;
    const V_t p{(j.fromA.x + j.fromB.x) * 0.5f, fy, (j.fromA.z + j.fromB.z) * 0.5f};
    const V_t q{(j.toA.x + j.toB.x) * 0.5f, ty, (j.toA.z + j.toB.z) * 0.5f};
    link.centre = {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f};
    const V_t d{q.x - p.x, q.y - p.y, q.z - p.z};
    // Half the length of the jump plus 1: from (0, 0, 0) to (3, 0, 4) the length is 5 and the
    // radius 3.5.
    link.radius = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1.0f;
    cell.sectors.push_back(link);
    const u32 jId = idOf(jw);
    Link(cells, f, idOf(f), jw, jId, {j.fromA.x, fy, j.fromA.z}, {j.fromB.x, fy, j.fromB.z});
    Link(cells, jw, jId, t, idOf(t), {j.toA.x, ty, j.toA.z}, {j.toB.x, ty, j.toB.z});
  }
  for (const AiMapDoor& door : desc.doors) {
    bool met = false;
    // The search does not stop at the first match: a portal on a cell border has a copy in each
    // cell, and both need the control and the closed state.
    for (CellOut& cell : cells) {
      for (size_t k = 0; k < cell.portals.size(); ++k) {
        PortalOut& p = cell.portals[k];
        const f32 ex = p.b.x - p.a.x, ez = p.b.z - p.a.z;
        const f32 len2 = ex * ex + ez * ez;
        // A jump end given as a single point makes a portal of no length, which would divide by
        // zero below.
        if (len2 <= 0) continue;
        // Takes the point of the portal nearest to the door, ignoring height. The limit 0.01 is a
        // squared distance, so a door may stand up to 0.1 away.
        const f32 t = std::clamp(((door.x - p.a.x) * ex + (door.z - p.a.z) * ez) / len2, 0.0f, 1.0f);
        const f32 dx = p.a.x + ex * t - door.x, dz = p.a.z + ez * t - door.z;
        if (dx * dx + dz * dz > 0.01f) continue;
        cell.controls.push_back({door.controlId, static_cast<u32>(k)});
        p.closed = door.closed ? 1 : 0;
        met = true;
      }
    }
    if (!met) {
      *error = Text("the door at (%.2f, %.2f) meets no portal", door.x, door.z);
      return false;
    }
  }
  for (const CellOut& cell : cells) {
    // Indices 0 to 65535 fill the low 16 bits of a sector id; one more would run into the cell id.
    if (cell.sectors.size() > 0x10000) {
      *error = Text("an AI-map cell has %.0f sectors, more than 65536", static_cast<double>(cell.sectors.size()));
      return false;
    }
    for (const SectorOut& s : cell.sectors) {
      if (s.portals.size() > 255) {
        *error = Text("an AI-map sector at (%.2f, %.2f) has more than 255 portals", s.centre.x, s.centre.z);
        return false;
      }
    }
    out->push_back({cell.spec->id, WriteCell(cell)});
  }
  return true;
}

// Cuts the area into strips at the blocks' x edges, then keeps the free stretches of z in each. A
// 10 by 10 area with a block over 4 to 6 both ways gives four boxes: a full strip on either side
// and two pieces between. Neighbouring strips use the same x value, so their boxes can be linked
// by SharedSide.
std::vector<AiMapBox> AiMapBoxesAround(f32 x0, f32 z0, f32 x1, f32 z1, f32 y, const std::vector<AiMapBox>& blocks) {
  std::vector<f32> xs = {x0, x1};
  for (const AiMapBox& b : blocks) {
    for (f32 x : {b.x0, b.x1}) {
      if (x > x0 && x < x1) xs.push_back(x);
    }
  }
  std::sort(xs.begin(), xs.end());
  // Blocks with a common edge would otherwise give strips of no width.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<AiMapBox> out;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const f32 sx0 = xs[i], sx1 = xs[i + 1];
    std::vector<std::pair<f32, f32>> cuts;
    for (const AiMapBox& b : blocks) {
      if (b.x0 < sx1 && b.x1 > sx0 && b.z1 > z0 && b.z0 < z1) cuts.push_back({std::max(b.z0, z0), std::min(b.z1, z1)});
    }
    std::sort(cuts.begin(), cuts.end());
    f32 at = z0;
    for (const auto& [c0, c1] : cuts) {
      if (c0 > at) out.push_back({sx0, at, sx1, c0, y});
      // Taking the larger value keeps a cut that lies within an earlier one from moving the
      // position back and freeing blocked floor.
      at = std::max(at, c1);
    }
    if (at < z1) out.push_back({sx0, at, sx1, z1, y});
  }
  return out;
}

}  // namespace discwriter
