// A digest of the running game, for telling whether two runs of the same
// input went the same way without keeping their pictures.
#pragma once

#include "host/types.h"

struct GameStateHash {
  u32 containers;  // every container's id and world placement, in the manager's order
  u32 picture;     // the picture on display (0 when there is none to read)
};

GameStateHash Game_HashState();

// From the next pass on, every `every` passes (0: never) prints the pass
// count and the state's digest to standard output:
// "brisvane: frame N containers XXXXXXXX picture XXXXXXXX".
void Game_PrintStateHashes(u32 every);
