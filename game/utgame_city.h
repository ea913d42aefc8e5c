// The streamed city as the game world root drives it: made from the city
// dataset once it is loaded, updated each frame at the listener, drawn, and
// shut down and deleted with the world.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

class CityMgrPub;
class UTGame;

// The city of the dataset "PATH/FILE" (loaded in the city load group), with
// the root's bad-streaming and player-in-world callbacks; null while the
// dataset holds no grid.
CityMgrPub* UTGameCity_Create(const char* city, UTGame* game);
// Shuts the city down (it gives back every cell and object first) and
// deletes it, playing the shutdown's frames at once: for the root's own end,
// when no frames are left to play them in.
void UTGameCity_Delete(CityMgrPub* city);
// The shutdown over frames, as the teardown states play it: started once,
// the city then dies across the frames that update it; true once it is dead
// (or there is no city left to shut down).
void UTGameCity_StartShutdown(CityMgrPub* city);
bool UTGameCity_IsDead(const CityMgrPub* city);
void UTGameCity_Update(CityMgrPub* city, float dt, const V_t& position, const V_t& forward);
void UTGameCity_SetStartCellID(CityMgrPub* city, u32 cellId);
// 1 once the cells around the listener are in.
int UTGameCity_IsLoaded(const CityMgrPub* city);
// Queues the objects of the current cell for drawing.
void UTGameCity_Render(CityMgrPub* city);
