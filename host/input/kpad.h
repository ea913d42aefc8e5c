// The remote's processed-sample library as the engine calls it: a channel's
// newest samples (buttons, accelerations, pointer, nunchuk), the pointer
// sensor's switch and the tuning of the acceleration, pointer, horizon and
// distance filters.
//
// Samples come from the pad source that host/input/pad.h chooses: SDL2
// devices in a window, a recorded input file, or an idle remote in headless
// runs. Main thread only.
#pragma once

#include "host/mtxvec.h"
#include "host/types.h"

// Buttons of a sample's hold mask.
constexpr u32 KPAD_BUTTON_LEFT = 0x0001;
constexpr u32 KPAD_BUTTON_RIGHT = 0x0002;
constexpr u32 KPAD_BUTTON_DOWN = 0x0004;
constexpr u32 KPAD_BUTTON_UP = 0x0008;
constexpr u32 KPAD_BUTTON_PLUS = 0x0010;
constexpr u32 KPAD_BUTTON_2 = 0x0100;
constexpr u32 KPAD_BUTTON_1 = 0x0200;
constexpr u32 KPAD_BUTTON_B = 0x0400;
constexpr u32 KPAD_BUTTON_A = 0x0800;
constexpr u32 KPAD_BUTTON_MINUS = 0x1000;
constexpr u32 KPAD_BUTTON_Z = 0x2000;  // nunchuk
constexpr u32 KPAD_BUTTON_C = 0x4000;  // nunchuk
constexpr u32 KPAD_BUTTON_HOME = 0x8000;

constexpr int KPAD_MAX_SAMPLES = 16;
constexpr int KPAD_MAX_CHANNELS = 4;

struct KPADVec2 {
  f32 x, y;
};

// One sample of a remote.
struct KPADStatus {
  u32 hold;             // KPAD_BUTTON_* held
  Vec acc;              // remote acceleration, in g
  f32 accVertical[2];   // the acceleration split into horizontal and vertical parts
  KPADVec2 pos;         // pointer, -1 to 1 across the screen, y down
  u8 devType;           // WPAD_DEV_* attached to the remote
  s8 wpadErr;           // 0, or WPAD_ERR_CORRUPTED when the sample's data were damaged
  s8 dpdValid;          // above 0 when the pointer sensor saw the screen
  KPADVec2 exStick;     // nunchuk stick, -1 to 1, up positive
  Vec exAcc;            // nunchuk acceleration, in g
};

void KPADInit();
// Drops the filters' state; the tuning stays.
void KPADReset();
// Copies the channel's samples of this frame into buf, newest first, at most
// length of them; returns how many (0 when there are none).
s32 KPADRead(s32 chan, KPADStatus* buf, u32 length);

// Filter tuning: a play radius inside which changes are ignored and a
// sensitivity. Recorded for the channel; samples from this platform's sources
// are not filtered.
void KPADSetAccParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetPosParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetHoriParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetDistParam(s32 chan, f32 playRadius, f32 sensitivity);
// Distance between the sensor bar's two emitters, in metres.
void KPADSetObjInterval(f32 interval);

// The pointer sensor: while it is off the channel's samples carry no pointer.
void KPADEnableDPD(s32 chan);
void KPADDisableDPD(s32 chan);
