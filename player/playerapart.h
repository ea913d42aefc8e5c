// How far apart two players may walk. Their positions a tenth of a second
// on (where each one's step leads) may lie as far apart as the player
// manager's maxdissq allows; beyond it a step that would take them farther
// apart than they are is held back, while one that brings them no farther
// apart goes: two players already beyond the limit (a running jump of each,
// a beam) walk back toward each other.
//
// Each player's step is seen two ways: where the move he asks for leads
// (held, his body stands, yet he still asks for it) and where the move his
// body made in the last frame leads. The two differ where something else
// carries the body: a lifted or pushed box steps a metre at a time at its
// own pace, a beam walks him at a metre a second, whatever speed the stick
// asks for. Judged by the ask alone, a player carrying a box toward the
// other would seem to keep up with him, and the other would run away.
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

// Where each player's step leads, seen both ways.
struct PlayerStep {
  V_t at;     // where he is
  V_t asked;  // where the move he asks for leads
  V_t made;   // where the move his body made leads
};

// Holding a player back cuts the move he asks for, so it is his asked step
// that is judged: against the other's asked step and against the other's
// made step, held when either pairing holds it (HoldStepsApart). The other's
// ask is not taken on trust where his body does not follow it (a box
// carried toward him at its own pace does not keep up with a run away).
ApartHolds HoldPlayersApart(const PlayerStep& first, const PlayerStep& second, f32 maxDistanceSq);
