// The missions' trace: with --mission-trace FILE the program writes a line
// whenever the game world root's state or step, the current mission, its
// state, the mission manager's state, the checkpoint or the mission's saved
// table change: "FRAME ROOTSTATE STEP MISSION MSTATE MGRSTATE CHECKPOINT
// SAVE" (the run's frame number counting from 1, the mission's name id in
// hexadecimal, 0 and -1 for the states without a mission, and SAVE the
// CRC-32 of the mission's `save` table as a save carries it), so that a run
// can be checked for the way a mission is loaded, played, restarted and ended.
#pragma once

#include "host/types.h"

class UTGame;

bool MissionTrace_Open(const char* path);
void MissionTrace_Close();
// After the root's frame (nothing without a file).
void MissionTrace_Frame(const UTGame& root);
