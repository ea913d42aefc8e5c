// STANDIN for what the player does with the world objects and body states
// that are not built yet: the interaction scan over the interaction listener
// (interaction points, push boxes, animated controls, rumble and camera-shake
// tags), the flashlight meter, carried items, attacks and the
// slingshot of the normal mode, and the push-box, animation-control,
// slingshot, put-away, spline-race and balance modes. Nothing in the world
// can put the player into those modes yet; should one be set, the body is
// held still and the mode goes back to normal.
#pragma once

class Player;

// The interaction scan of the frame: the prompt list stays empty.
void PlayerModes_ScanInteractions(Player* player);
// The normal mode's steps between steering and the random idle: nothing.
void PlayerModes_UpdateNormalExtras(Player* player);
// A mode other than normal and held.
void PlayerModes_Update(Player* player, bool locked);
