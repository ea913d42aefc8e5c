// Map areas: queries on the AI map's sectors (convex rooms bounded by planes,
// plane 0 the floor, side planes from 2 on) and the portals between them.
// Every query gives its none value (0, kMapAreaNoSector, a null sector) when
// the cell of the point or id is not loaded or has no area.
#pragma once

#include "ai/aimapdata.h"
#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/types.h"

// The record of a sector id and (optionally) its area; null when its cell is
// not loaded or the index is past its sectors.
const MapAreaSectorNew* MapArea_GetSector(u32 sector, const MapAreaData** area = nullptr);

// 0 for no cell, no record, or a sector without a hull; else out = the
// sector's ground plane (the negated floor) and 1.
int MapArea_GetGndPlane(Plane* out, u32 sector);
Plane* MapArea_GetGndPlane(Plane* out, const MapAreaSectorNew* sector);
// Puts p 0.1 above the plane (the height is left alone on a near-vertical plane).
void MapArea_AdjustPoint2GndPlane(V_t* p, const Plane* plane);
int MapArea_IsIsec(const MapAreaSectorNew* sector, const V_t* p);
// True when the direction from `from` to `to` passes between the portal's ends.
int MapArea_PortalTestPoint(const MapAreaPortalNew* portal, const V_t* from, const V_t* to);
// The portal line's horizontal unit normal pointing away from p's side.
void MapArea_GetPortalVector(V_t* out, const MapAreaPortalNew* portal, const V_t* p);
int MapArea_PortalActivate(MapAreaPortalNew* portal);
int MapArea_PortalDeactivate(MapAreaPortalNew* portal);
// The point of the portal where a body coming from `from` and going on to
// `to` should cross.
void MapArea_SmoothPath(V_t* out, const MapAreaPortalNew* portal, const V_t* from, const V_t* to);

// The sector holding p (raised by 1), a linked sector of its cell holding it,
// or the one within 0.5 whose nearest plane is closest; kMapAreaNoSector.
u32 MapArea_SectorFind(const V_t* p, const MapAreaSectorNew** sector = nullptr, const MapAreaData** area = nullptr,
                       int unused = 0);
// 1 with *id the sector holding p; 0 with *id the sector of nearest centre.
int MapArea_SectorCloseBy(const V_t* p, u32* id, const MapAreaSectorNew** sector = nullptr,
                          const MapAreaData** area = nullptr);
// 1 when the ray starts in a sector, 2 when it hits a side plane (fraction
// in *fraction), 0 when nothing.
int MapArea_SectorCloseBy(const Ray* ray, u32* id, float* fraction);
// 1 while p still lies in *id; else *id = the sector at p and 0.
int MapArea_SectorTest(const V_t* p, u32* id);
// 1 when p lies in the sector or in a direct neighbour across a portal.
int MapArea_Clear2Position(u32 sector, const V_t* p);
// The fraction of the way from p to q where the horizontal segment leaves
// the sector, pulled back 0.5; 0 when there is none.
float MapArea_PositionOnSectorSide(u32 sector, const V_t* p, const V_t* q);
