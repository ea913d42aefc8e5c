// The NPCs' trace: with --npc-trace FILE the program writes one line a frame
// for every NPC with a body, "FRAME NAME LIST STATE X Y Z" (the run's frame
// number counting from 1, the NPC's name id in hexadecimal, the list it is in
// (a active, f frozen, d dying), its body's state and its feet), so that a
// run can be checked for the people who come to life round the player and
// where they walk.
#pragma once

// Opens the trace file; false when it cannot be written.
bool NpcTrace_Open(const char* path);
void NpcTrace_Close();
// The lines of the frame that has just been updated (nothing without a file).
void NpcTrace_Frame();
