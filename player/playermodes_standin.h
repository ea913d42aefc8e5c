// STANDIN for the player's spline-race (9) and balance (10) modes, whose
// body states and world objects are not built yet. Nothing in the world can
// put the player into those modes yet; should one be set, the body is held
// still and the mode goes back to normal.
#pragma once

class Player;

// A mode the player has no handler for yet.
void PlayerModes_Update(Player* player, bool locked);
