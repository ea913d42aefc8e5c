/*
 * Finds which walls of an AI-map sector a reader could run into and keeps their reversed normals
 * on the reader. Each wall plane is measured against the reader's position, and a near wall is
 * then skipped when an open portal lying in it leaves the reader enough room on both sides.
 */
#include "ai/aispatialreader.h"

#include <cmath>

#include "ai/aimath.h"
#include "ai/maparea.h"

namespace {

using aimath::Dot;

}  // namespace

AiSpatialReader::AiSpatialReader(int type) : mnType(static_cast<u8>(type)) {}

int AiSpatialReader::UpdateMapAreaEdges(u32 sector) {
  mnEdgeCount = 0;
  if (sector == kNoSector) return 0;
  const MapAreaData* area = nullptr;
  const MapAreaSectorNew* s = MapArea_GetSector(sector, &area);
  if (s == nullptr || s->kind == kMapSectorJumpLink || s->kind == kMapSectorNoHull) return 0;
  const V_t* at = GetPosition();
  if (at == nullptr) return 0;
  const V_t p = *at;
  const float reach = 0.5f + GetRadius();
  const be_u16* portals = MapSector_PortalIndices(s);
  // Plane 0 is the floor, plane 1 the ceiling: the walls start at 2.
  for (int i = 2; i < s->planeCount; ++i) {
    const Plane plane = MapSector_Plane(s, i);
    const float d = Dot(plane.n, p) - plane.d;
    // Distances grow outward from the sector, so a positive one is on the far side of the wall.
    if (d > 0.5f) return 0;
    if (std::fabs(d) > reach) continue;
    bool open = false;
    for (int k = 0; k < s->portalCount && !open; ++k) {
      const MapAreaPortalNew* portal = MapArea_Portal(area, portals[k].get());
      if (portal == nullptr || portal->closed.get() != 0) continue;
      const V_t pa = MapPortal_A(portal), pb = MapPortal_B(portal);
      const float da = Dot(plane.n, pa) - plane.d;
      const float db = Dot(plane.n, pb) - plane.d;
      if (std::fabs(da) > 0.001f || std::fabs(db) > 0.001f) continue;
      const V_t ab = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
      const V_t ap = {p.x - pa.x, p.y - pa.y, p.z - pa.z};
      const float len = std::sqrt(Dot(ab, ab));
      if (len <= 0.0f) continue;
      const float t = Dot(ab, ap) / len;
      // With a radius of 0.5 reach is 1: a portal 3 long opens the wall for t from 1 to 2, and one
      // shorter than 2 can never open it.
      open = t >= reach && t <= len - reach;
    }
    if (open) continue;
    // Three walls are kept; a fourth in reach is left out (the count stays
    // at 3 instead of wrapping to 0 and writing over the first).
    if (mnEdgeCount < kMaxEdges) {
      // Negated, so that the stored normal points into the sector, away from the wall.
      maEdges[mnEdgeCount] = {-plane.n.x, -plane.n.y, -plane.n.z};
      ++mnEdgeCount;
    }
  }
  return 1;
}
