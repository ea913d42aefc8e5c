// STANDIN for the map areas: see maparea.h.
#include "ai/maparea.h"

MapAreaSectorView MapArea_GetSectorView(u32) { return {}; }

u32 MapArea_SectorFind(const V_t*, u32, int) { return kMapAreaNoSector; }

int MapArea_SectorTest(const V_t*, u32* sector) {
  if (*sector == kMapAreaNoSector) return 1;
  *sector = kMapAreaNoSector;
  return 0;
}

void MapArea_GetGndPlane(Plane*, u32) {}

int MapArea_Clear2Position(u32, const V_t*) { return 1; }

float MapArea_PositionOnSectorSide(u32, const V_t*, const V_t*) { return 1.0f; }
