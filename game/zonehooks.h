// What map and rail-camera zones change in the game above the components:
// the minimap's range and the current mission's rail-camera ids. Installed
// with the other zone-property hooks by game/layerhooks.cpp.
#pragma once

#include "host/types.h"

namespace zonehooks {

// The minimap shown (if any) covers a square of this side; a range that is
// not above zero leaves the map as it is.
void SetMinimapRange(float range);
// The current mission's rail-camera id := name, and for player 1 its
// player-1 id too; nothing without a mission.
void SetRailCamera(u32 name, int player1);
// The current mission's rail-camera id back to its player-1 id.
void RestoreRailCamera();

}  // namespace zonehooks
