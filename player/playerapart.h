// How far apart two players may walk. Their positions a tenth of a second
// on (where each one's step leads) may lie as far apart as the player
// manager's maxdissq allows; beyond it a step that would take them farther
// apart than they are is held back, while one that brings them no farther
// apart goes: two players already beyond the limit (a running jump of each,
// a beam) walk back toward each other.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

struct ApartHolds {
  bool first = false;   // player 1's step is held back
  bool second = false;  // player 2's step is held back
};

// at1, at2: where the players are; led1, led2: where their steps lead.
// Both steps together within the limit, or leaving the players no farther
// apart than they are, go. Otherwise each step is judged with the other
// player standing: one that stays within the limit or brings them no
// farther apart goes, the other is held. When each alone would go but both
// together would take them farther apart (two players stepping past each
// other), the one that ends farther apart is held, so that two players
// beyond the limit never drift farther apart.
ApartHolds HoldStepsApart(const V_t& at1, const V_t& led1, const V_t& at2, const V_t& led2, f32 maxDistanceSq);
