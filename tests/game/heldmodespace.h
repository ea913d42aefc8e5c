// The held modes' generated table: every held mode of player 1 crossed with
// every break of the console and the game (a pulled remote or nunchuk,
// player 2 joining and leaving, the menu of 1, the disc taken out and put
// back, a reset, Home inside the menu of 1, a pull inside it), the break n
// frames after the mode begins and n frames before it ends. After each
// break the player goes on: the mode holds on as before it or ends as it
// would have, its way out leaves it and the next round takes it again,
// nothing is carried that the mode does not hold, the game is stopped by
// nothing once the break is over, and the program's per-frame checks and
// every line of the shared failure list stay quiet.
#pragma once

#include <vector>

#include "tests/game/heldmodetable.h"

namespace brisvane_test {

// What a break of the generated table does to the world it comes in, and
// so how its plays are made.
enum class BreakKind {
  // Given whenever asked: a play takes it at every distance, at the mode's
  // beginning and at its end in each round.
  kWhenever,
  // Player 2's join, which the game gives once in a world (and not on the
  // title, where it is a press like any other): a play for each time it
  // comes.
  kJoins,
  // A break of player 2's: player 2 joins in the way, well before the
  // rounds, and the break is then given whenever asked.
  kOfPlayer2,
  // A reset, which runs the program anew: its recording plays again from
  // its start, so a play takes it once.
  kResets,
};

// A break's lines, one a frame: its first played in the frame it comes in
// (with that frame's line; a pull's in the frame after); those after it
// beginning with "~" in frames the game plays on in with the player's input
// (laid over the lines that would have been played then); the others in
// frames the game stands still in or plays on without his input (a menu
// holding him, a remote gone until its screen stops the game), played
// before the round's lines go on.
struct SpaceBreak {
  HeldBreak brk;
  BreakKind kind = BreakKind::kWhenever;
  // What the break itself brings about, as tests/data/failure_lines.txt
  // names it ("disc-out"), or null.
  const char* expectedWith = nullptr;
  // The game goes on some frames under it before it stands still (or
  // throughout), which shifts a mode whose rounds do not bring the player
  // back.
  bool shifts = false;
};

// A held mode of the generated table, taken and left by each round of its
// recording (a mode taken by a press has that press in its rounds).
struct SpaceMode {
  const char* name;
  HeldByWay (*make)();
  // The mode is played in a mission (the title has its own menu over its
  // world, which plays on).
  bool inAMission;
  // Its rounds bring the player back to where they begin whatever the round
  // before left (the box at his feet, the ledge's face he runs into): so
  // the frames a break lets the game go on in before it stands still shift
  // nothing after it. A round that does not (the walk onto the beam, the
  // view turned onto the crate) carries such a shift on, so each distance
  // of such a break is a play of its own.
  bool resyncs = true;
};

// The distances a break played once a play (a join, a reset, one that
// shifts a mode whose rounds do not bring the player back) is played at:
// each of those from 0 to 30 that `stride` divides, and 30, or only the
// first with BRISVANE_TABLE_SAMPLE=1.
std::vector<int> DistancesOfOncePlays(int stride);

// The row of `mode` and `brk` at every distance (a break played once a
// play: at those of DistancesOfOncePlays(`onceStride`)).
void PlayTheRow(const SpaceMode& mode, const SpaceBreak& brk, int onceStride);

// Every break of `breaks` once, at the mode's first frames and its last, in
// one play (a break given once a world last but for the reset, which ends
// it; one that shifts a mode whose rounds do not bring the player back
// left to the rows): the sanitizer build's sample of the table, one play a
// mode.
void PlayEveryBreakOnce(const SpaceMode& mode, const std::vector<SpaceBreak>& breaks);

}  // namespace brisvane_test
