// The seam between the remote libraries (kpad.cpp, wpad.cpp) and the things
// that produce samples: SDL2 devices, a recorded file, an idle remote.
#pragma once

#include <memory>

#include "host/input/kpad.h"
#include "host/types.h"

namespace host {

// One frame of a channel: what the probe says and the samples, newest first.
struct PadFrame {
  s32 probe;
  int count;
  KPADStatus samples[KPAD_MAX_SAMPLES];
};

// The mouse in the same frame: where it is on the 640x480 picture (x right,
// y down, in picture pixels) and its held buttons.
constexpr u32 kMouseLeft = 1;
constexpr u32 kMouseMiddle = 2;
constexpr u32 kMouseRight = 4;
struct MouseFrame {
  bool present = false;  // a mouse is over the picture
  f32 x = 0.0f, y = 0.0f;
  u32 buttons = 0;
};

class PadSource {
 public:
  virtual ~PadSource() = default;
  // Reports the remotes present at the start (Pad_ReportConnection). Cheap:
  // devices are opened on the first read.
  virtual void Start() = 0;
  // Produces channel 0's next frame; KPADRead calls it once per read of
  // channel 0, which moves the source on to its next frame.
  virtual void Read(PadFrame* frame) = 0;
  // Channel chan's (1 to 3) samples of the frame the last Read produced:
  // the engine reads channel 0 first each frame, then the others. frame
  // comes with the channel's probe and no samples, which sources that feed
  // channel 0 alone leave as they are.
  virtual void ReadChannel(int chan, PadFrame* frame) {
    (void)chan;
    (void)frame;
  }
  // The mouse as the last Read left it; sources without one report none.
  virtual void ReadMouse(MouseFrame* frame) { *frame = MouseFrame{}; }
  // The debug camera's moves held as the last Read left them
  // (host/input/debugcammoves.h); sources without keys report none.
  virtual u32 ReadDebugCamMoves() { return 0; }
  // Text entry (Pad_SetTextEntry): while on, the keyboard types rather than
  // plays the remote.
  virtual void SetTextEntry(bool on) { (void)on; }
  // Takes up to max code points typed so far (host/input/pad.h); the count.
  virtual int TakeTyped(u32* out, int max) {
    (void)out;
    (void)max;
    return 0;
  }
  virtual void SetMotor(int chan, bool on) {
    (void)chan;
    (void)on;
  }
};

// Makes source the one in use, from its start: the old one's remotes go away.
void Pad_UseSource(std::unique_ptr<PadSource> source);

// The source of runs with a window (the devices of the machine): installed by
// the program when it links them (host/input/sdlpad.h). Without it, and in
// headless runs, the remote is idle.
using PadDeviceSourceFactory = std::unique_ptr<PadSource> (*)();
void Pad_SetDeviceSource(PadDeviceSourceFactory factory);

// A source reports a remote coming or going; the channel's connection
// callback hears it at once. Reporting the state a channel already has does
// nothing.
void Pad_ReportConnection(int chan, bool connected);

// An idle remote with a nunchuk at rest: the defaults of every sample.
KPADStatus Pad_RestSample();

}  // namespace host
