// STANDIN for the city manager as the game world root drives it (see
// utgame_city.h): until city streaming is built no city is made.
#include "game/utgame_city.h"

CityMgrPub* UTGameCity_Create(const char*, UTGame*) { return nullptr; }
void UTGameCity_Delete(CityMgrPub*) {}
void UTGameCity_Update(CityMgrPub*, float, const V_t&, const V_t&) {}
void UTGameCity_SetStartCellID(CityMgrPub*, u32) {}
int UTGameCity_IsLoaded(const CityMgrPub*) { return 0; }
void UTGameCity_Render(CityMgrPub*) {}
