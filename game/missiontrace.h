// The missions' trace: with --mission-trace FILE the program writes a line
// whenever the game world root's state or step, the current mission, its
// state, the mission manager's state, the checkpoint or the mission's saved
// table change, what the root allows the player, the subtitle or the
// countdown: "FRAME ROOTSTATE STEP MISSION MSTATE MGRSTATE CHECKPOINT SAVE
// HOMEMENU CHECKS MUSIC SUBTITLE SUBTITLETEXT COUNTDOWN" (the run's
// frame number counting from 1, the mission's name id in hexadecimal, 0 and -1
// for the states without a mission, SAVE the CRC-32 of the mission's `save`
// table as a save carries it, HOMEMENU 1 while the Home Button Menu may open,
// CHECKS four digits for the controller checks of player 1, player 2 and their
// nunchuks, MUSIC the music volume, SUBTITLE the subtitle line on screen from
// 0, -1 for none, SUBTITLETEXT the CRC-32 of its text, COUNTDOWN the seconds
// a running countdown has left, "-" while none runs), so that a run can be
// checked for the way a mission is loaded, played, restarted and ended, and
// for its subtitles' and countdown's times.
#pragma once

#include "host/types.h"

class UTGame;

bool MissionTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool MissionTrace_Close();
// After the root's frame (nothing without a file).
void MissionTrace_Frame(const UTGame& root);
