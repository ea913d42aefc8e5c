// Map areas: the AI map's sectors (convex rooms of walls with a floor) and
// the portals between them, as the NPCs and the spatial readers ask them.
//
// STANDIN for the map areas and the AI-map data: no AI map is loaded yet, so
// no position lies in a sector (every search gives kMapAreaNoSector), a
// sector has no planes, and nothing limits a move.
#pragma once

#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/types.h"

constexpr u32 kMapAreaNoSector = 0xFFFFFFFFu;

struct MapAreaPortalView {
  V_t a, b;  // end points on the wall they open
  u32 closed;
};

// A sector's planes (0 the floor, walls from 2 on) and its portals; planes
// is null when the sector's data is not loaded.
struct MapAreaSectorView {
  const Plane* planes = nullptr;
  int planeCount = 0;
  const MapAreaPortalView* portals = nullptr;
  int portalCount = 0;
};

MapAreaSectorView MapArea_GetSectorView(u32 sector);
// The sector at pos, or kMapAreaNoSector.
u32 MapArea_SectorFind(const V_t* pos, u32 hint, int anyHeight);
// 1 while pos still lies in *sector; else stores the sector at pos (or
// kMapAreaNoSector) and gives 0.
int MapArea_SectorTest(const V_t* pos, u32* sector);
// The ground plane of the sector (the negated floor); out is left as it is
// when there is no such sector.
void MapArea_GetGndPlane(Plane* out, u32 sector);
// Non-zero when the straight way to pos stays inside the sector.
int MapArea_Clear2Position(u32 sector, const V_t* pos);
// The free fraction of the way from `from` to `to` before it leaves the sector.
float MapArea_PositionOnSectorSide(u32 sector, const V_t* from, const V_t* to);
