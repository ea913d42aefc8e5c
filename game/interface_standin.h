// What opens the sample disc's interface while missions and the run state
// are not built.
//
// STANDIN for the mission's start-up script and the run state's pause button:
// while the title world runs, the disc's global script function "hud_start"
// (when the disc has one) is called once to build the HUD, and 1 ("btn_7")
// on the controller opens the disc's pause menu, the global function
// "pausemenu", as the overlay's modal menu. The menu pauses the game but not
// the sound, so that the music it sets the volume of is heard.
#pragma once

struct Input;

// Once a frame while the title world runs; true when the pause menu opened
// (the game world root then waits in its pause state until it closes).
bool InterfaceStandin_Frame(Input* controller);
// Forgets the HUD built for the world that goes.
void InterfaceStandin_Reset();
