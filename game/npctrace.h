// The NPCs' trace: with --npc-trace FILE the program writes one line a frame
// for every NPC with a body, "FRAME NAME LIST STATE X Y Z GOAL STEP" (the
// run's frame number counting from 1, the NPC's name id in hexadecimal, the
// list it is in (a active, f frozen, d dying), its body's state, its feet,
// the name id of its current goal's function in hexadecimal (0 for none) and
// the running action's place in its plan, from 1 (0 for none)), followed by
// "HX HY HZ", where the object it holds in its right hand is, when it holds
// one; so that a run can be checked for the people who come to life round the
// player, where they walk, what their plans do and what they carry.
#pragma once

// Opens the trace file; false when it cannot be written.
bool NpcTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool NpcTrace_Close();
// The lines of the frame that has just been updated (nothing without a file).
void NpcTrace_Frame();
