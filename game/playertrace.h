// The player's trace: with --player-trace FILE the program writes one line a
// frame while player 1 exists, "FRAME MODE STATE X Y Z PRESSED" (the run's
// frame number counting from 1, the player's control mode, its body's state,
// the body's feet and, in hexadecimal, the buttons of the player's controller
// pressed in that frame), so that a recorded play can be checked against the
// path and the states it should give, and a press against the frame it acts in.
#pragma once

// Opens the trace file; false when it cannot be written.
bool PlayerTrace_Open(const char* path);
void PlayerTrace_Close();
// One line for the frame that has just been updated (nothing without a file
// or a player with a body).
void PlayerTrace_Frame();
