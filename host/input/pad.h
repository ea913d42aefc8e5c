// The host side of the remotes: where their samples come from, and what tests
// and other host layers may see of the channels.
//
// Sources, chosen before KPADInit (KPADInit chooses when nothing was):
// - SDL2 devices: keyboard, mouse and game controllers act as the first
//   remote and its nunchuk (host/input/padmapping.h has the default mapping
//   and the user's mapping file); rumble goes to the game controllers. The
//   default when a window is used, once the program has installed them
//   (host/input/sdlpad.h: the SDL-backed source is a library of its own).
// - A recorded input file, one line per frame (host/input/recordedpad.h has
//   the format): `--input FILE`, and the tests.
// - An idle remote with a nunchuk, connected, touching nothing: the default of
//   headless runs (an empty recording).
#pragma once

#include "host/types.h"

namespace host {

// Reads a recorded input file and makes it the source; false, with a message
// naming the file and the line, when it cannot be read. The source in use is
// kept then.
bool Pad_UseRecordedFile(const char* path);
// The same for the text of a recording; name stands for the file in messages.
bool Pad_UseRecordedText(const char* text, const char* name);
// Stops the source and forgets it (SDL's game-controller subsystem is shut),
// and every channel with it: connections, callbacks, tuning, motors and the
// speaker data are as before the first use.
void Pad_Shutdown();

struct MouseFrame;
// The mouse of the frame the remote was last read in (host/input/padsource.h):
// the SDL mouse over the window, or the recording's. Only debug tools read
// it; the remote's pointer is the game's.
void Pad_ReadMouse(MouseFrame* frame);
// The debug camera's moves of the same frame (host/input/debugcammoves.h):
// the keys while the camera's key mode is on, or the recording's.
u32 Pad_ReadDebugCamMoves();

// Text entry: while an on-screen keyboard wants text, the PC keyboard types
// into it. Its keys then stop playing the remote (but for the arrow keys, the
// d-pad still), and what they type is kept, as code points, for
// Pad_ReadTypedText: characters, and kTypedBackspace, kTypedReturn and
// kTypedEscape for the keys that delete, accept and cancel. A recording types
// with its `type=` word whether or not text entry is on.
constexpr int kMaxTypedPerFrame = 32;
constexpr u32 kTypedBackspace = 0x08;
constexpr u32 kTypedReturn = 0x0D;
constexpr u32 kTypedEscape = 0x1B;
void Pad_SetTextEntry(bool on);
bool Pad_IsTextEntry();
// Takes what was typed since the last call (at most max code points; the
// rest waits for the next call); the count.
int Pad_ReadTypedText(u32* out, int max);

// What the channels are doing, for tests and the host's other layers.
bool Pad_IsConnected(int chan);
bool Pad_IsMotorOn(int chan);
bool Pad_IsDpdEnabled(int chan);
u32 Pad_DisconnectCount(int chan);  // WPADDisconnect calls that dropped a remote

struct PadFilterParams {
  f32 playRadius;
  f32 sensitivity;
};
struct PadTuning {
  PadFilterParams acc, pos, hori, dist;
};
PadTuning Pad_GetTuning(int chan);
f32 Pad_GetObjInterval();
u32 Pad_ResetCount();  // KPADReset calls so far

// The remote speaker's data stream goes to the audio layer through this sink
// (none until that layer installs one). Every send is also kept per channel.
using PadSpeakerSink = void (*)(int chan, const u8* data, int length);
void Pad_SetSpeakerSink(PadSpeakerSink sink);
// Copies the channel's last sent speaker data into out (at most capacity
// bytes); returns its length, 0 when nothing was sent.
int Pad_LastSpeakerData(int chan, u8* out, int capacity);

}  // namespace host
