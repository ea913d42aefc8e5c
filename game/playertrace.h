// The player's trace: with --player-trace FILE the program writes one line a
// frame while player 1 exists, "FRAME MODE STATE X Y Z PRESSED FOGSTART FOGEND
// FOGCOLOUR REVERB MUSIC HEALTH RUMBLE ..." (the run's frame number counting from 1, the
// player's control mode, its body's state, the body's feet and, in
// hexadecimal, the buttons of the player's controller pressed in that frame;
// then what the zones it stands in set: the fog's start and end and its
// colour as hexadecimal RGB, the reverb's name id and the first music of the
// playlist (0 for none); the body's health and the controller's rumble (0
// when still)), so that a recorded play can
// be checked against the path and the states it should give, a press against
// the frame it acts in, and the zones against where the player walks. Then
// "CAMERA EX EY EZ LX LY LZ SX SY SZ": the active camera (1 the rail camera,
// 2 the fixed camera, 3 the aim camera), its eye and the point it looks at, and the sound
// listener's position; then "SHAKE TIME": the shake the active camera was
// last given and the time left of it (a camera that applies no shake keeps
// its time). The line ends with "LOCK": the name id of the object the
// slingshot's aim is locked on to (0 for none). While the join machine runs
// or player 2 exists a second line follows for player 2, "P2 FRAME JOIN MODE
// STATE X Y Z PRESSED SHOWN".
#pragma once

// Opens the trace file; false when it cannot be written.
bool PlayerTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool PlayerTrace_Close();
// One line for the frame that has just been updated (nothing without a file
// or a player with a body).
void PlayerTrace_Frame();
