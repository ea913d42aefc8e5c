/*
 * Answers geometric questions about the map's sectors, which are convex hulls joined by portals:
 * which sector holds a point, where its floor is, and where a path should cross a portal. A sector
 * id combines the cell's id with an index into that cell's area, and MapArea_GetSector turns it
 * back into a sector. The searches start from the cell under the point and test hull planes, whose
 * normals point outwards. Apart from the open or closed mark of a portal, the map data is only
 * read.
 */
#include "ai/maparea.h"

#include <cmath>

#include "ai/aimath.h"
#include "ai/mapcellmgr.h"

namespace {

using aimath::Dot;
using aimath::Sub;

// Sectors of these two kinds are left out of the hull tests, so a point is not found inside them.
bool HasHull(const MapAreaSectorNew* s) { return s->kind != kMapSectorJumpLink && s->kind != kMapSectorNoHull; }

// The sector's planes from `first` on, read into host form.
struct Planes {
  Plane p[255];
  int n = 0;
  // Starting at 1 leaves out the floor, which is plane 0; starting at 2 leaves out the next plane
  // as well.
  Planes(const MapAreaSectorNew* s, int first) {
    for (int i = first; i < s->planeCount; ++i) p[n++] = MapSector_Plane(s, i);
  }
};

bool InHull(const MapAreaSectorNew* s, const V_t* p) {
  if (!HasHull(s)) return false;
  const Planes planes(s, 0);
  return Point_in_ConvexHull(p, planes.p, planes.n) != 0;
}

bool ListsNeighbour(const MapAreaSectorNew* s, u32 id) {
  const be_u32* list = MapSector_Neighbours(s);
  // The neighbour list runs parallel to the portals, so portalCount is its length too.
  for (int k = 0; k < s->portalCount; ++k) {
    if (list[k].get() == id) return true;
  }
  return false;
}

}  // namespace

const MapAreaSectorNew* MapArea_GetSector(u32 sector, const MapAreaData** area) {
  const MapAreaData* a = MapCellMgr::GetCellArea(sector);
  // The area is handed out even when it is null, so the caller's pointer does not keep an old
  // value.
  if (area != nullptr) *area = a;
  return a != nullptr ? MapArea_Sector(a, sector & kMapSectorIndexMask) : nullptr;
}

int MapArea_GetGndPlane(Plane* out, u32 sector) {
  const MapAreaSectorNew* s = MapArea_GetSector(sector);
  if (s == nullptr || !HasHull(s)) return 0;
  MapArea_GetGndPlane(out, s);
  return 1;
}

Plane* MapArea_GetGndPlane(Plane* out, const MapAreaSectorNew* sector) {
  if (HasHull(sector) && sector->planeCount > 0) {
    // The floor's hull normal points down and out of the sector, so it is negated to face up. A
    // floor at y = 2 with n = (0, -1, 0) and d = -2 becomes n = (0, 1, 0) and d = 2.
    const Plane floor = MapSector_Plane(sector, 0);
    *out = {{-floor.n.x, -floor.n.y, -floor.n.z}, -floor.d};
  }
  return out;
}

void MapArea_AdjustPoint2GndPlane(V_t* p, const Plane* plane) {
  // A plane from the data may be (nearly) vertical: no height then.
  if (std::fabs(plane->n.y) < 1e-4f) return;
  // Solves n . p = d for y and lifts the point 0.1 above the plane: a level floor with d = 2 gives
  // y = 2.1.
  p->y = (plane->d - plane->n.x * p->x - plane->n.z * p->z) / plane->n.y + 0.1f;
}

int MapArea_IsIsec(const MapAreaSectorNew* sector, const V_t* p) { return InHull(sector, p) ? 1 : 0; }

int MapArea_PortalTestPoint(const MapAreaPortalNew* portal, const V_t* from, const V_t* to) {
  // All three directions start at the same point, as the test for lying between two lines needs.
  const V_t dir = Sub(*to, *from);
  const V_t a = Sub(MapPortal_A(portal), *from);
  const V_t b = Sub(MapPortal_B(portal), *from);
  return Line_between_2Lines(&dir, &a, &b);
}

void MapArea_GetPortalVector(V_t* out, const MapAreaPortalNew* portal, const V_t* p) {
  const V_t a = MapPortal_A(portal);
  const V_t e = Sub(MapPortal_B(portal), a);
  // e x (0, 1, 0)
  V_t v{-e.z, 0.0f, e.x};
  // The result has to point away from p, through the portal. For A = (0, 0, 0), B = (2, 0, 0) and
  // p = (1, 0, -1) the product is -2, so v is kept and becomes (0, 0, 1).
  if (Dot(Sub(*p, a), v) > 0.0f) v = {-v.x, 0.0f, -v.z};
  const float len2 = Dot(v, v);
  if (len2 > 1e-5f) {
    const float inv = 1.0f / std::sqrt(len2);
    v = {v.x * inv, 0.0f, v.z * inv};
  }
  *out = v;
}

int MapArea_PortalActivate(MapAreaPortalNew* portal) {
  // The mark lives in the map data itself, so the change holds for every user of this portal.
  portal->closed = 0u;
  return 1;
}

int MapArea_PortalDeactivate(MapAreaPortalNew* portal) {
  portal->closed = 1u;
  return 1;
}

// Picks the crossing point on the portal's edge. Both ends of the path are projected onto the edge
// and the point midway between them is taken, kept a margin away from the corners. An end that
// projects beyond a corner decides alone, and `to` is asked before `from`.
void MapArea_SmoothPath(V_t* out, const MapAreaPortalNew* portal, const V_t* from, const V_t* to) {
  const V_t a = MapPortal_A(portal);
  const V_t b = MapPortal_B(portal);
  V_t e = Sub(b, a);
  const float len = std::sqrt(Dot(e, e));
  if (len > 0.0f) e = {e.x / len, e.y / len, e.z / len};
  // The margin is half a unit, or half the edge when that is shorter, so the two clamps below
  // cannot cross. An edge of length 0 yields point A.
  const float m = len <= 1.0f ? 0.5f * len : 0.5f;
  auto along = [&](float s) { return V_t{a.x + e.x * s, a.y + e.y * s, a.z + e.z * s}; };
  const float ta = Dot(e, Sub(*to, a));
  if (ta <= 0.0f) {
    *out = along(m);
    return;
  }
  if (ta >= len) {
    *out = along(len - m);
    return;
  }
  const float fb = Dot(e, Sub(*from, a));
  if (fb <= 0.0f) {
    *out = along(m);
    return;
  }
  if (fb >= len) {
    *out = along(len - m);
    return;
  }
  // On an edge of length 4, projections of 1 and 3 give 2; projections of 0.2 and 0.4 give 0.3,
  // which the margin raises to 0.5.
  float s = ta + 0.5f * (fb - ta);
  if (s < m) s = m;
  if (s > len - m) s = len - m;
  *out = along(s);
}

// Searches in three passes: the cell's own sectors, then the sectors its area links to, then the
// nearest own sector less than 0.5 away. An exact hit in a linked sector therefore beats a near
// miss at home.
u32 MapArea_SectorFind(const V_t* p, const MapAreaSectorNew** outSector, const MapAreaData** outArea, int) {
  const MapAreaSectorNew* dummySector = nullptr;
  const MapAreaData* dummyArea = nullptr;
  if (outSector == nullptr) outSector = &dummySector;
  if (outArea == nullptr) outArea = &dummyArea;
  // The hulls are tested one unit above the point, so a position on the floor or slightly below it
  // is still found.
  const V_t q{p->x, p->y + 1.0f, p->z};
  const MapCellHeader* cell = MapCellMgr::GetCell(p);
  const MapAreaData* area = cell != nullptr ? MapCell_Area(cell) : nullptr;
  *outArea = area;
  *outSector = nullptr;
  if (area == nullptr) return kMapAreaNoSector;
  const u32 cellId = cell->id.get();
  const u32 count = area->sectorCount.get();
  for (u32 i = 0; i < count; ++i) {
    *outSector = MapArea_Sector(area, i);
    if (InHull(*outSector, &q)) return cellId | i;
  }
  const be_u32* links = MapArea_Links(area);
  for (u32 k = 0; k < area->linkCount.get(); ++k) {
    const MapAreaData* linkedArea = nullptr;
    const MapAreaSectorNew* s = MapArea_GetSector(links[k].get(), &linkedArea);
    if (s != nullptr && InHull(s, &q)) {
      *outArea = linkedArea;
      *outSector = s;
      // Links hold complete sector ids, so the cell's id must not be added to them.
      return links[k].get();
    }
  }
  u32 best = kMapAreaNoSector;
  float bestDist = 0.5f;
  for (u32 i = 0; i < count; ++i) {
    const MapAreaSectorNew* s = MapArea_Sector(area, i);
    if (!HasHull(s)) continue;
    const Planes planes(s, 0);
    float dist = 0.5f;
    // bestDist shrinks with each hit: distances of 0.3 and then 0.2 select the second sector,
    // while an equal distance keeps the first.
    if (Point_in_ConvexHullEx(&q, planes.p, planes.n, 0.5f, &dist) != 0 && dist < bestDist) {
      bestDist = dist;
      best = i;
    }
  }
  *outArea = area;
  if (best == kMapAreaNoSector) {
    *outSector = nullptr;
    return kMapAreaNoSector;
  }
  *outSector = MapArea_Sector(area, best);
  return cellId | best;
}

// A return of 0 may still carry an id: that of the sector whose centre is nearest. Only a return
// of 1 means that the point is inside.
int MapArea_SectorCloseBy(const V_t* p, u32* id, const MapAreaSectorNew** outSector, const MapAreaData** outArea) {
  *id = kMapAreaNoSector;
  const MapCellHeader* cell = MapCellMgr::GetCell(p);
  const MapAreaData* area = cell != nullptr ? MapCell_Area(cell) : nullptr;
  if (outArea != nullptr) *outArea = area;
  if (area == nullptr) return 0;
  float best = 1e9f;
  for (u32 i = 0; i < area->sectorCount.get(); ++i) {
    const MapAreaSectorNew* s = MapArea_Sector(area, i);
    if (InHull(s, p)) {
      if (outSector != nullptr) *outSector = s;
      *id = cell->id.get() | i;
      return 1;
    }
    const V_t d = Sub(*p, MapSector_Centre(s));
    const float dist = std::sqrt(Dot(d, d));
    if (dist < best) {
      best = dist;
      if (outSector != nullptr) *outSector = s;
      *id = cell->id.get() | i;
    }
  }
  return 0;
}

// Returns 1 when the origin is inside a sector, 2 when the ray meets a side or top plane, and 0
// for neither. The fraction belongs to result 2.
int MapArea_SectorCloseBy(const Ray* ray, u32* id, float* fraction) {
  *fraction = 1e9f;
  *id = kMapAreaNoSector;
  const MapCellHeader* cell = MapCellMgr::GetCell(&ray->origin);
  const MapAreaData* area = cell != nullptr ? MapCell_Area(cell) : nullptr;
  if (area == nullptr) return 0;
  int result = 0;
  for (u32 i = 0; i < area->sectorCount.get(); ++i) {
    const MapAreaSectorNew* s = MapArea_Sector(area, i);
    if (InHull(s, &ray->origin)) {
      *id = cell->id.get() | i;
      return 1;
    }
    const Sphere sphere{MapSector_Centre(s), s->sphere[3].get()};
    // Planes have no bounds, so without the sphere test a sector far off the ray could supply the
    // nearest hit.
    if (!HasHull(s) || Sphere_x_Ray(&sphere, ray) == 0) continue;
    for (int k = 1; k < s->planeCount; ++k) {
      const Plane plane = MapSector_Plane(s, k);
      float f = 0;
      if (Ray_x_Plane(ray, &plane, &f) != 0 && f < *fraction) {
        *fraction = f;
        *id = cell->id.get() | i;
        result = 2;
      }
    }
  }
  return result;
}

// Returns 1 while the stored sector still holds the point. Otherwise it searches again and returns
// 0 even when a new sector was found, so the caller has to check the id.
int MapArea_SectorTest(const V_t* p, u32* id) {
  const MapAreaSectorNew* s = MapArea_GetSector(*id);
  if (s != nullptr && InHull(s, p)) return 1;
  *id = MapArea_SectorFind(p);
  return 0;
}

int MapArea_Clear2Position(u32 sector, const V_t* p) {
  const MapAreaSectorNew* own = MapArea_GetSector(sector);
  if (own == nullptr) return 0;
  const MapAreaSectorNew* at = nullptr;
  const u32 t = MapArea_SectorFind(p, &at);
  if (t == kMapAreaNoSector) return 0;
  if (t == sector) return 1;
  // Both sectors must list each other; a link in one direction does not count as clear.
  return ListsNeighbour(own, t) && at != nullptr && ListsNeighbour(at, sector) ? 1 : 0;
}

// Gives the fraction of the way from p to q, on the ground, at which the path is half a unit short
// of the sector's side. It is 0 when there is no hull, no distance to go or no crossing.
float MapArea_PositionOnSectorSide(u32 sector, const V_t* p, const V_t* q) {
  const MapAreaSectorNew* s = MapArea_GetSector(sector);
  if (s == nullptr || !HasHull(s)) return 0.0f;
  V_t dir{q->x - p->x, 0.0f, q->z - p->z};
  const float len = std::sqrt(Dot(dir, dir));
  if (len <= 0.0f) return 0.0f;
  dir = {dir.x / len, 0.0f, dir.z / len};
  float best = 1e9f;
  bool blocked = false;
  const Planes sides(s, 2);
  for (int k = 0; k < sides.n; ++k) {
    const Plane& pl = sides.p[k];
    const float num = pl.n.x * p->x + pl.n.z * p->z - pl.d;
    const float den = pl.n.x * (p->x - q->x) + pl.n.z * (p->z - q->z);
    // The path runs parallel to this side and cannot cross it.
    if (den == 0.0f) continue;
    const float t = num / den;
    if (t < 0.0f || t > 1.0f || t >= best) continue;
    // With p.x = 4, q.x = 14 and a side at x = 10, t is 0.6 and the length 10, so the stop lies at
    // 5.5 and the fraction is 0.55.
    const float at = len * t - 0.5f;
    const V_t x{p->x + dir.x * at, p->y, p->z + dir.z * at};
    blocked = false;
    // A crossing may lie on a side's extension beyond the hull, so the stop must be inside all
    // sides; the small tolerance absorbs rounding.
    for (int j = 0; j < sides.n && !blocked; ++j) blocked = Dot(sides.p[j].n, x) - sides.p[j].d > 1e-5f;
    if (!blocked) best = at / len;
  }
  return best < 1e9f && !blocked ? best : 0.0f;
}
