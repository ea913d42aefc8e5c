// The program's boot and its run loop.
//
// Brontavel_Main starts the platform layer, the drawing layer and the Home
// Button Menu wrapper, installs the reset and power callbacks, creates the
// scratch ring and the two first jobs (the game root job and the deferred-free
// job) and runs the loop. Each pass measures the frame time, runs the frame
// body (debug link, player input, renderer core, update tree, render tree)
// while the Home Button Menu is closed and no reset is under way, then updates
// the menu, swaps the frame buffers and handles the ways out of the program:
// return to the system menu, reset (restart, or the system menu when the disc
// check fails) and power-off. Every exit waits while a save is in progress.
//
// On this platform the loop can be given a number of passes, after which it
// returns and the program ends in order: the jobs are cleaned up, then the
// longevity singletons are destroyed.
#pragma once

#include <atomic>

#include "host/dvd.h"
#include "host/types.h"

extern float Brontavel_vFPS;     // fixed frame rate; 0: the frame time is measured
extern float Brontavel_vDelta;   // the frame time of the current pass, in seconds
extern float Brontavel_vScreenW;
extern float Brontavel_vScreenH;
extern u32 Brontavel_uStartTick;  // tick of the last measurement

// Set from the buttons' callbacks and the disc check's, which may run in a
// signal handler or on another thread: lock-free atomic words.
extern std::atomic<int> gbWiiResetButtonPressed;
extern std::atomic<int> gbWiiPowerButtonPressed;  // never cleared
extern std::atomic<int> gbWiiDiscResetChecked;
extern std::atomic<int> gCheckDiscResult;  // 1 restart, 2 system menu, 0 none yet
extern int gbWiiShutdown;
extern int gbWiiReturnToMenuRequest;
extern int gbIsNotInResetPreProcess;  // 0 once the program is on its way out
extern DVDCommandBlock gDiscCheckCommandBlock;

// The boot: start-up, the run loop and, when the loop returns, the orderly
// end. Returns the program's exit status.
int Brontavel_Main();
// Start-up, everything before the run loop.
void Brontavel_Init();

void Brontavel_Run(void (*frame)());
void Brontavel_Mainloop();

// The frame time rule: 1/Brontavel_vFPS when that is above 0, else the ticks
// since the last measurement (unsigned, so the counter may wrap), capped at
// 0.1 s. Stores and returns it.
float Brontavel_MeasureDelta();

// Destroys the longevity singletons in their order now (the exit handlers
// then find none): before a restart, and before the program closes its log,
// so that what they report on their way out reaches it.
void Brontavel_DestroySingletons();

void ResetCallback();
void PowerCallback();
void ReturnToMenuCallback();
// Prepares the console for leaving the program; returns 1.
int wiiResetPreProcess();
void CheckResetDVDCheckCB(long result, DVDCommandBlock* block);
void Brontavel_SetStartUpDVDErrorHandling(int on);
int Brontavel_GetStartUpDVDErrorHandling();

// Stop condition: the next Brontavel_Run returns after `passes` passes (0:
// never, the default).
void Brontavel_SetFrameLimit(u32 passes);
// The frame limit of a program that a reset ran again: the frames the run
// had left when the reset came, or given (0: no limit) in a first run.
u32 Brontavel_FrameLimitAfterReset(u32 given);
// Passes run since start-up (the last Brontavel_Init).
u32 Brontavel_FramesRun();
// Called after every pass with the passes run so far; null for none.
void Brontavel_SetPassObserver(void (*observer)(u32 passesRun));
// A second observer, after the first: the pictures a run keeps.
void Brontavel_SetPictureObserver(void (*observer)(u32 passesRun));
// Called before every pass with the number of the frame it makes (the
// passes run so far plus one); null for none.
void Brontavel_SetPassStartObserver(void (*observer)(u32 frame));
// Called with the number of the frame the pass under way makes when the game
// will keep that pass's picture and show it for a while: the Home Button
// Menu, which may open at the end of the pass (HBMmgr::MayOpenThisPass; told
// once the input is read, before the renderer's and the jobs' work), and the
// iris, which freezes the picture of the pass it starts to close in (told at
// the end of the game world's update, before the world is drawn); null for
// none.
void Brontavel_SetKeptPictureObserver(void (*observer)(u32 frame));
// Tells the kept-picture observer about the pass under way.
void Brontavel_PictureKept();
// Fixed time step: the tick counter becomes the manual clock and moves on by
// `seconds` at the start of each pass, so every measured frame time is that
// step, and each pass waits for the disc reads it asked for, so that they land
// in the next pass. 0 leaves the clock as it is.
void Brontavel_SetFixedStep(double seconds);
