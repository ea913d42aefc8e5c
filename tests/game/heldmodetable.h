// The held modes' table: a mode the player takes and leaves, played through
// each break (a menu, a pulled remote, ...) n frames after it begins and n
// frames before it ends, for n from 0 to 30, in one play a break, checked from
// the player trace. And the recorded ways to the places the modes are taken.
#pragma once

#include <string>
#include <vector>

#include "tests/game/playertracelines.h"

namespace brisvane_test {

// A recording one line a frame: comments and blank lines dropped, "*N"
// written out N times.
std::vector<std::string> FrameLines(const std::string& text);
// The lines of a recording of tests/data/input, one a frame.
std::vector<std::string> RecordingFrames(const char* input);
struct HeldBreak;
// A break's lines, one a frame.
std::vector<std::string> BreakLines(const HeldBreak& b);
// Two lines of a recording played in one frame: the buttons of both, and
// the words of both (the stick a line leans goes on leaning).
std::string Together(const std::string& a, const std::string& b);
std::vector<std::string> InTheErrand(const std::vector<std::string>& walk);
std::vector<std::string> TheStandInTheHunt();
std::vector<std::string> TheLedgeInTheHunt();
// The whole game played from the title to the stroll after the credits, and
// the game saved there from the pause menu by `save`: the folder of the
// saves, which the test removes. Its load from the title goes on in the
// stroll.
std::string TheGameSavedInTheStroll(const HeldBreak& save);

// Lines of the log that report something gone wrong.
std::string TraversalTroubleIn(const std::string& log);
// The id of a name, as the traces write it.
unsigned NameId(const char* name);

// A break that stops the game, or under which the game plays on as before
// (stopsTheGame: the mode's frames are counted alike), or (on the title,
// whose world plays on) that puts its menu over it and holds the player; and
// the lines that make it and end it.
struct HeldBreak {
  const char* name;
  std::vector<std::string> lines;
  const char* language;
  bool stopsTheGame = true;
  // A line the log holds once for each time the break comes (what it did,
  // such as the question a save asks), or null.
  const char* eachTimeInLog = nullptr;
  // A break the game gives once in a world (player 2 joins once, and stays):
  // each of its times is a play of its own, the mode taken once in it.
  bool oncePerWorld = false;
  // Player 2 has joined and is shown at the play's end.
  bool bringsPlayer2 = false;
  // Where in the mode the break comes: n frames after its beginning, n
  // before its end, or both (a break played once a world has its plays
  // split between cases this way, each within its time).
  bool atBeginning = true;
  bool atEnd = true;
  // The distances n it comes at, from the first to the last (a break played
  // once a world has its plays split between cases this way as well).
  int firstN = 0;
  int lastN = 30;
  // Of a break that stops the game, taken by where the player goes: whether
  // the game stands still once more in the frame after the press that ends
  // it (the pause menu's: the menu closes in the frame of that press, which
  // the world plays with the player held as under the menu, and the game's
  // run takes the next frame to start again), or plays on from that frame
  // (the Home Button Menu's, which stands still through the frame of the
  // press).
  bool stillAfterItsLastPress = true;
};

// A mode the player takes and leaves with one press where he stands, taken
// and left again and again.
struct HeldByPress {
  std::vector<std::string> way;  // to where the mode is taken, its press not yet made
  const char* press;
  unsigned button;
  bool fromNextFrame;   // held from the frame after the press (else from its own)
  int leavingMode;      // the player's mode in the frame of the press that leaves
  int endingFrames;     // the frames after that press in which the mode still holds
  int settling;         // the frames after a break the mode is given before the press that leaves
  bool (*holds)(const TraceLine&);
  std::vector<HeldBreak> breaks;
};

// The mode taken and left 31 times, each time through the break: in the
// n-th time the break comes n frames after the mode began, and n frames
// before it ends after the press that leaves it (as far back as the ending
// lasts), for n from 0 to 30. After each break the mode holds (or goes on
// ending) as before it, the press leaves it, and the next takes it again;
// nothing but what the mode holds is ever carried, and no press that ended
// a break reaches the player (no jump). One play a break (a break the game
// gives once in a world: a play for each time it comes, the mode taken
// once in each); the frames come from the player trace, in which the game's
// stopped frames leave a gap.
void PlayTheModeThroughEachBreakAtEveryFrame(const HeldByPress& mode);

// A mode the player takes and leaves by where he goes (a walk onto the beam,
// a jump at the ledge, a step onto the stand), taken and left again and
// again: each round of the recording takes it, leaves it by its own way out
// and brings the player back to where the next round takes it.
struct HeldByWay {
  std::vector<std::string> way;    // to where the first round begins
  std::vector<std::string> round;  // takes the mode once and leaves it
  // The button of the press that shows where the rounds are in the trace:
  // the rounds' first press, or the way's last in rounds that press none.
  unsigned button;
  bool (*holds)(const TraceLine&);
  // The frames from the first the mode holds in to the first in which the
  // game takes a break (a fade it waits out): the mode begins there for the
  // breaks.
  int settling = 0;
  // The distances n the rounds take the breaks at, a round for each: a
  // long mode's rounds are split between cases this way, each within its
  // time.
  int firstN = 0;
  int lastN = 30;
  std::vector<HeldBreak> breaks;   // each stops the game while it is up
  // The folder of saved games every play starts with (a copy of its own),
  // for a way that loads one from the title; empty: none.
  std::string savedGames;
};

// The rounds played once without a break, which gives the frames the mode
// begins (settled) and ends in each; then, in one play a break, the n-th
// round with the break coming n frames after its beginning and n frames
// before its end, for n from `firstN` to `lastN` (0 to 30). A break that stops the game changes
// nothing of it: the player's every frame (his mode, his state, where he
// is, what he carries, whether the mode holds) is that of the play without
// breaks, the breaks' own frames left out, so that after each the mode goes
// on, its way out leaves it when it did, and the next round takes it again.
// (In the frame a menu closes the world plays while the menu still holds
// the player: he stays in his mode and his place, and only his body's own
// state may go on by that frame.)
void PlayTheModeThroughEachBreakAtEveryFrame(const HeldByWay& mode);

}  // namespace brisvane_test
