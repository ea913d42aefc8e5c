// The state of one controller as the game sees it: a button word with held,
// pressed, released, recent and auto-repeat views, four analog axes, the
// pointer, the attached device, a rumble request and, for the remote and its
// nunchuk, accelerometer histories from which a circular-gesture analysis
// derives signed turning rates. The platform layer (snipsys_wii) fills it
// once per frame; everything else reads it.
#pragma once

#include "core/menurule.h"
#include "core/snipmath.h"
#include "host/input/kpad.h"
#include "host/types.h"

// The kind given at creation; other values are stored as 0.
enum InputType_t : int {
  INPUT_TYPE_NONE = 0,
  INPUT_TYPE_WIIMOTE = 1,  // the system pad
  INPUT_TYPE_MOUSE = 2,
};

// Flags.
constexpr u32 INPUT_FLAG_FROZEN = 0x1;        // updates are ignored
constexpr u32 INPUT_FLAG_RUMBLE = 0x2;        // the rumble motor may run
constexpr u32 INPUT_FLAG_STICK_X_DIR = 0x8;   // the next update turns stick X into left/right
constexpr u32 INPUT_FLAG_STICK_Y_DIR = 0x10;  // the next update turns stick Y into up/down

// The button word, the same everywhere.
constexpr u32 INPUT_BUTTON_LEFT = 0x80000000;
constexpr u32 INPUT_BUTTON_UP = 0x40000000;
constexpr u32 INPUT_BUTTON_RIGHT = 0x20000000;
constexpr u32 INPUT_BUTTON_DOWN = 0x10000000;
constexpr u32 INPUT_BUTTON_1 = 0x08000000;
constexpr u32 INPUT_BUTTON_2 = 0x04000000;
constexpr u32 INPUT_BUTTON_B = 0x00200000;
constexpr u32 INPUT_BUTTON_Z = 0x00100000;
constexpr u32 INPUT_BUTTON_A = 0x00080000;
constexpr u32 INPUT_BUTTON_C = 0x00040000;
constexpr u32 INPUT_BUTTON_PLUS = 0x00008000;
constexpr u32 INPUT_BUTTON_MINUS = 0x00001000;
constexpr u32 INPUT_BUTTON_HOME = 0x00000400;
// Held together, these four are taken out of held, pressed and repeat.
constexpr u32 INPUT_COMBINATION_MASK = INPUT_BUTTON_B | INPUT_BUTTON_A | INPUT_BUTTON_PLUS | INPUT_BUTTON_MINUS;

constexpr int INPUT_NUM_AXES = 4;
constexpr int INPUT_PRESSED_RING = 6;
constexpr int INPUT_ACC_HISTORY = 33;      // entry 0 the mean, 1 to 32 the samples
constexpr int INPUT_ACC_SMOOTH = 5;
constexpr int INPUT_VERT_HISTORY = 17;     // entry 0 the mean, 1 to 16 the samples
constexpr int INPUT_GESTURE_HISTORY = 120;
constexpr int INPUT_WAVES = 15;            // half-waves kept per axis
constexpr int INPUT_WAVE_ARRAYS = 6;       // remote x, y, z, nunchuk x, y, z

// One half-wave of an axis: two opposite extremes and where they were.
struct waveData {
  f32 first;      // the extreme nearer the present
  f32 second;     // the opposite extreme
  s16 firstIdx;   // history indices; 1 is the newest, -1 when cleared
  s16 secondIdx;
};
static_assert(sizeof(waveData) == 12);

struct InputAxis {
  f32 prev;
  f32 cur;
  f32 delta;
};

struct Input {
  int connected;  // the kind at creation; from the first update on, the connection flag
  u32 flags;
  int port;
  f32 repeatInterval;  // auto-repeat interval, 0.16 s
  f32 repeatTimer;     // time until the next auto-repeat
  u32 prevRaw;         // raw button word of the previous update
  u32 held;            // held now, after the combination mask
  u32 pressed;         // went down in this update
  u32 repeat;          // pressed, plus held each time the auto-repeat fires
  u32 recent;          // pressed in any of the last six updates
  u32 released;        // went up in this update
  u32 raw;             // as delivered by this update
  f32 extra[12];
  InputAxis axes[INPUT_NUM_AXES];  // remote: 0 nunchuk stick x (right +), 1 stick y (down +)
  u8 analogBytes[4];
  int ringIndex;
  u32 pressedRing[INPUT_PRESSED_RING];
  f32 aux[4];  // remote: stick angle, stick magnitude, 0, 0
  f32 auxPrev[4];
  f32 rumbleTime;      // seconds of rumble left
  f32 rumbleStrength;  // kept for readers; the motor is on or off
  f32 rumbleSpare;     // cleared with the record; nothing reads it
  f32 deadZone;        // stick dead zone, 0.16
  u8 motorOn;
  u8 pointerValid;     // the pointer was seen in this update
  f32 pointerX, pointerY;  // last pointer position seen
  PointerMove pointerMove;  // whether the pointer moved, in the overlay's screen units (Input_TrackPointer)
  V_t* accHist;        // INPUT_ACC_HISTORY remote accelerations
  V_t* accSmooth;      // INPUT_ACC_SMOOTH; entry 0 the smoothed acceleration
  V_t accDelta;        // accHist[1] - accHist[2]
  f32* accMagHist;     // |length - 1| of accHist's entries
  V_t* nunAccHist;
  V_t nunAccDelta;
  f32* nunAccMagHist;
  u16 devType;
  u16 sampleCount;
  f32* vertHist;       // INPUT_VERT_HISTORY vertical acceleration values
  V_t gesture;         // signed turning rates of the remote in the XY, XZ and YZ planes
  V_t nunGesture;
  V_t* gestureHist;    // INPUT_GESTURE_HISTORY, one acceleration per update, newest first
  V_t* nunGestureHist;
  waveData* waves[INPUT_WAVE_ARRAYS];
};

// Keyboard record; nothing on this platform updates it.
struct Keyboard {
  f32 repeatInterval;
  u8 shift;
  u8 keys[256];
};
static_assert(sizeof(Keyboard) == 264);

// A cleared record with its history buffers; null when memory is short.
Input* Input_New(int kind, int port);
// Frees the record and its buffers.
void Input_Delete(Input* in);
// Back to rest: buttons, edges, axes, rumble and histories cleared. A running
// motor is not switched off (System_StopRumbling does that).
void Input_Clear(Input* in);
// Drops this update's edges: pressed, repeat, recent and released.
void Input_ClearEdge(Input* in);
void Input_Rumble(Input* in, float time, float strength);

// The basic update: connection, axes, bytes, buttons with their edges and
// auto-repeat, four aux values, rumble countdown. axes, bytes and extra may be
// null.
void Input_Update(Input* in, int connected, float dt, const float* axes, const char* bytes, unsigned int buttons,
                  const float* extra, float a0, float a1, float a2, float a3);
// The full update of a remote: the basic update, then the pointer, the
// device type and, from the count samples (newest first), the acceleration
// histories, their smoothing and the gestures.
void Input_Update(Input* in, int connected, float dt, const float* axes, const char* bytes, unsigned int buttons,
                  const float* extra, float a0, float a1, float a2, float a3, int pointerValid, float px, float py,
                  unsigned short devType, unsigned int, unsigned int, const KPADStatus* samples, int count);

// After a reading: whether its pointer moved (core/menurule.h), in the
// overlay's 640 by 480 screen; sensorOn, the reading was taken with the
// pointer's sensor on. A direction pressed rests the pointer once this
// frame's A is judged (the d-pad set the light), unless the pointer moved in
// the same reading (it lights after the d-pad).
void Input_TrackPointer(Input* in, bool sensorOn);
// The pointer of an input in the overlay's screen units (x from the left, y
// from the bottom); false, and (-1, -1), when it is not on the screen.
bool Input_PointerOnScreen(const Input* in, f32* x, f32* y);

// The gesture analysis of one history (the remote's or the nunchuk's): half
// waves per axis, then a signed rate per plane.
void Input_ProcessGestureInput(Input* in, const V_t* history, V_t& out);
// Finds up to INPUT_WAVES half-waves of one axis of the history; returns how many.
int PopulateWaveData(Input* in, waveData* wave, int axis, const V_t* history);
// The turning direction of two axes' half-waves: -1, 0 or +1.
int IsClockwise(const waveData* a, const waveData* b, int limit);

Keyboard* Keyboard_New();
