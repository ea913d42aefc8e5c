#include "ai/aispatialreader.h"

#include <cmath>

#include "ai/maparea.h"

namespace {
float Dot(const V_t& a, const V_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

AiSpatialReader::AiSpatialReader(int type) : mnType(static_cast<u8>(type)) {}

int AiSpatialReader::UpdateMapAreaEdges(u32 sector) {
  mnEdgeCount = 0;
  if (sector == kNoSector) return 0;
  const MapAreaSectorView view = MapArea_GetSectorView(sector);
  if (view.planes == nullptr) return 0;
  const V_t* at = GetPosition();
  if (at == nullptr) return 0;
  const V_t p = *at;
  const float reach = 0.5f + GetRadius();
  // Plane 0 is the floor, plane 1 the ceiling: the walls start at 2.
  for (int i = 2; i < view.planeCount; ++i) {
    const Plane& plane = view.planes[i];
    const float d = Dot(plane.n, p) - plane.d;
    if (d > 0.5f) return 0;
    if (std::fabs(d) > reach) continue;
    bool open = false;
    for (int k = 0; k < view.portalCount && !open; ++k) {
      const MapAreaPortalView& portal = view.portals[k];
      if (portal.closed != 0) continue;
      const float da = Dot(plane.n, portal.a) - plane.d;
      const float db = Dot(plane.n, portal.b) - plane.d;
      if (std::fabs(da) > 0.001f || std::fabs(db) > 0.001f) continue;
      const V_t ab = {portal.b.x - portal.a.x, portal.b.y - portal.a.y, portal.b.z - portal.a.z};
      const V_t ap = {p.x - portal.a.x, p.y - portal.a.y, p.z - portal.a.z};
      const float len = std::sqrt(Dot(ab, ab));
      if (len <= 0.0f) continue;
      const float t = Dot(ab, ap) / len;
      open = t >= reach && t <= len - reach;
    }
    if (open) continue;
    // Three walls are kept; a fourth in reach is left out (the count stays
    // at 3 instead of wrapping to 0 and writing over the first).
    if (mnEdgeCount < kMaxEdges) {
      maEdges[mnEdgeCount] = {-plane.n.x, -plane.n.y, -plane.n.z};
      ++mnEdgeCount;
    }
  }
  return 1;
}
