// The console's movie player (THP). The movie layer builds the player over
// movies of our own format; until then no player is ever started, and the
// calls the reset path makes to stop one have nothing to stop.
//
// STANDIN for the movie layer; no player is ever started.
#pragma once

// 1 while the player is set up; always 0 until the movie layer exists.
int THPIsInitialized();
int THPSimpleAudioStop();
int THPSimpleLoadStop();
int THPSimpleClose();
int THPSimpleQuit();
