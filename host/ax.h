// The console's low-level audio calls (AI: the audio interface, AX: the voice
// mixer, MIX: its channel mixer), as the engine starts them for a movie and
// stops them before leaving the program. Sound plays through the audio kit layer; until it exists nothing
// has been started, and stopping has nothing to do.
//
// STANDIN for the audio kit layer; nothing has been started, so stopping does nothing.
#pragma once

// Starts the audio interface; the stack argument is not used.
void AIInit(void* stack);
void AIReset();
void AXQuit();
void MIXQuit();
