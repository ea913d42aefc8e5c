// A digest of the running game, for telling whether two runs of the same
// input went the same way without keeping their pictures.
#pragma once

#include "host/types.h"

struct GameStateHash {
  u32 player;   // player 1's mode, body state, position and velocity
  u32 npcs;     // each NPC's name, list, state, position, velocity and AI-map sector
  u32 objects;  // every container's id and world placement, and its body's velocities, in the manager's order
  u32 picture;  // the picture on display (0 when there is none to read)
};

GameStateHash Game_HashState();

// From the next pass on, every `every` passes (0: never) prints the pass
// count and the state's digests to standard output:
// "brisvane: frame N player XXXXXXXX npcs XXXXXXXX objects XXXXXXXX picture XXXXXXXX".
void Game_PrintStateHashes(u32 every);
