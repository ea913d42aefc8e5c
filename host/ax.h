// The console's low-level audio calls (AI: the audio interface, AX: the voice
// mixer, MIX: its channel mixer), as the engine starts them for a movie and
// stops them before leaving the program. Sound plays through the audio kit
// (host/audio), which these calls switch on and off as a whole: once the
// mixer has quit or the interface is reset nothing more is heard, and the
// interface's start makes the kit heard again.
#pragma once

// Starts the audio interface; the stack argument is not used.
void AIInit(void* stack);
void AIReset();
void AXQuit();
void MIXQuit();
