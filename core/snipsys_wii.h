// The console platform layer's start-up, shut-down and controller side.
//
// System_Init brings up the operating system, the content manager, the remote
// libraries, the clock, the random seed, the disc layer and the controller
// records. Once per frame (through the
// script input manager) System_Update advances the calendar clock and reads
// the first remote into the system pad and the second remote into the
// second pad: each remote's newest samples become one Input_Update,
// connection errors are followed with grace periods, and the rumble motor
// follows the pad's rumble time. Remotes beyond the allowed number of players
// are dropped as they connect.
#pragma once

#include "core/date.h"
#include "core/input.h"
#include "host/input/kpad.h"
#include "host/types.h"

struct WiiInputDesc;

extern Input* Sys_Inputs;  // the system pad: the first remote, kind 1, port 0
extern Input* Sys_Input1;  // the four player pads: the system pad but for
extern Input* Sys_Input2;  // the second, the second remote's (port 1), not connected until it is
extern Input* Sys_Input3;
extern Input* Sys_Input4;
extern Input* Sys_Mouse;   // kind 2, port 4; the host's mouse and the debug camera's keys (System_UpdateMouse)
extern Keyboard* Sys_Keyboard;  // never updated
// The sample buffers of the four channels; channels 0 and 1 are read each
// frame (channel 0's are handed to the Home Button Menu).
extern KPADStatus Wii_ControllerStatus[KPAD_MAX_CHANNELS][KPAD_MAX_SAMPLES];
extern int mConnection[KPAD_MAX_CHANNELS];  // 1 while the channel's remote is connected
extern u8 mMaxPlayers;                     // remotes allowed to stay connected
extern u32 gTransferErrorCount;
// The system pad's grace counters (the second pad keeps its own).
extern u32 mInvalidCount;   // consecutive "invalid" probes
extern u32 mCorruptCount;   // corrupt samples since the last clean probe
extern u32 m_noReadCount;   // consecutive frames without samples
extern u32 mPrevInputType;  // the connection flag of the previous frame
extern u32 mNunchukReconnectFrames;
extern RealClock Sys_RealTime;

// Starts the platform layer; b, c and argv are not used. The boot calls it
// with (1, 1, 0, null, 1, 1).
void System_Init(int a, int b, int c, const char** argv, int e, unsigned int maxPlayers);
// Releases the system and second pads and the content manager; the motors
// are stopped.
void System_ShutDown();
// Creates the system pad, the mouse, the keyboard and the second pad records.
void System_CreatePad();
// Advances the calendar clock by the ticks since the last call, then reads
// the controllers.
void System_Update(float dt);
// Reads channel 0 into the system pad, then channel 1 into the second pad.
void System_UpdatePad(float dt);
// Reads the host's mouse into Sys_Mouse, for the debug camera: axes 0 and 1
// its position on the 640x480 picture (so their change is its movement),
// held bits 0x00800000 left, 0x01000000 middle, 0x00400000 right. A mouse
// that comes over the picture starts without movement. While no mouse button
// is held, the debug camera's keys (host::Pad_ReadDebugCamMoves) drive it
// instead, as core/debugcamkeys.h turns them into buttons and movement.
void System_UpdateMouse(float dt);
// While an interface menu takes the pointer (on), the mouse's buttons are
// the pointer's and do not fly the debug camera; its keys still do.
void System_SetMouseButtonsForMenus(int on);
// Stops the first remote's rumble motor.
void System_StopRumbling();
// The pointer sensor of the record's remote (the system pad's is channel 0,
// any other record's channel 1).
void System_TurnWiiPointerOn(Input* in);
void System_TurnWiiPointerOff(Input* in);
void System_TurnAllWiiPointersOff();
// Tunes the remote's filters from the "wiiinput" descriptor; null keeps the
// tuning as it is.
void System_DescriptorReady(const WiiInputDesc* desc);

// The remote library's connection callback, installed for each channel.
void ConnectCallback(long chan, long result);
// The allocator pair handed to the remote library.
void* MemoryAllocator(unsigned long size);
u8 MemoryDeallocator(void* block);
