// The remote's connection library as the engine calls it: connection
// callbacks, the probe, disconnecting, the rumble motor, the pointer sensor's
// sensitivity and the speaker's data stream. Main thread only.
#pragma once

#include "host/types.h"

// Results of WPADProbe and of the connection callback.
constexpr s32 WPAD_ERR_NONE = 0;
constexpr s32 WPAD_ERR_NO_CONTROLLER = -1;
constexpr s32 WPAD_ERR_BUSY = -2;
constexpr s32 WPAD_ERR_TRANSFER = -3;
constexpr s32 WPAD_ERR_INVALID = -4;
constexpr s32 WPAD_ERR_CORRUPTED = -7;

// Device types of a sample (what is attached to the remote).
constexpr u8 WPAD_DEV_REMOTE = 0;
constexpr u8 WPAD_DEV_NUNCHUK = 1;
constexpr u8 WPAD_DEV_CLASSIC = 2;
constexpr u8 WPAD_DEV_NONE = 253;

constexpr u32 WPAD_MOTOR_STOP = 0;
constexpr u32 WPAD_MOTOR_RUMBLE = 1;

// result: WPAD_ERR_NONE when a remote connected, WPAD_ERR_NO_CONTROLLER when
// it went away.
using WPADConnectCallback = void (*)(s32 chan, s32 result);
using WPADAlloc = void* (*)(unsigned long size);
using WPADFree = u8 (*)(void* block);

// Memory for the library's own buffers.
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
// Installs the channel's callback, returning the one it replaces. A remote that
// is already connected is reported to the new callback at once.
WPADConnectCallback WPADSetConnectCallback(s32 chan, WPADConnectCallback callback);
// The channel's state as of its latest read; type receives the attached device
// (may be null).
s32 WPADProbe(s32 chan, u32* type);
// Drops the channel's remote; its callback hears WPAD_ERR_NO_CONTROLLER.
void WPADDisconnect(s32 chan);
void WPADControlMotor(s32 chan, u32 command);
u8 WPADGetDpdSensitivity();
void WPADSetDpdSensitivity(u8 level);
// Sends length bytes of speaker data to the channel's remote. Returns
// WPAD_ERR_NONE when taken, WPAD_ERR_NO_CONTROLLER when no remote is there.
s32 WPADSendStreamData(s32 chan, const void* data, u16 length);
