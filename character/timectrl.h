// The time controller: playback of an animation or a path in ticks (4800 a
// second) between a start and an end, towards a target, with a count of
// passes. Commands set the target and the passes; each update moves the time
// by the frame time (the caller applies its playback speed to dt) and wraps
// or stops when the target is reached.
//
// States: a new controller is paused at time 0. A command clears paused,
// reverse and finished, then applies itself; reverse is set when the time
// lies past the target afterwards. Reaching the target on the last pass sets
// paused and finished.
#pragma once

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 TIMECTRL_PAUSED = 0x1;
constexpr u32 TIMECTRL_REVERSE = 0x2;
constexpr u32 TIMECTRL_FINISHED = 0x8;
// In a TimeCtrlSave: the third word is the pass count, not the target.
constexpr u32 TIMECTRLSAVE_FLAG_LOOPS = 0x10;

enum TimeCtrlCmd_t : int {
  TIMECTRL_PLAY = 0,      // to the end, value passes (0 endless)
  TIMECTRL_PLAYTO = 1,    // to length * value, once
  TIMECTRL_PLAYFWD = 2,   // on by length * value, once
  TIMECTRL_PLAYBACK = 3,  // back by length * value, once
  TIMECTRL_SET = 4,       // jump to length * value
  TIMECTRL_STOP = 5,      // pause
  TIMECTRL_SPEED = 6,     // value < 0 backwards to 0, value > 0 forwards to the end
};

struct TimeCtrl {
  u32 flags;
  f32 time;      // ticks
  f32 prevTime;  // the time before the last update
  f32 start;
  f32 end;
  f32 length;    // end - start
  f32 target;    // where playback stops or wraps
  f32 loops;     // passes left, 0 endless
};
static_assert(sizeof(TimeCtrl) == 32);

// The saved form (big-endian, part of save games).
struct TimeCtrlSave {
  be_u32 flags;  // the controller's flags, and TIMECTRLSAVE_FLAG_LOOPS
  be_f32 time;
  be_f32 loopsOrTarget;
};
static_assert(sizeof(TimeCtrlSave) == 12);

void TimeCtrl_Init(TimeCtrl* tc, f32 start, f32 end);
// Codes 7 and above only clear the flags.
void TimeCtrl_Cmd(TimeCtrl* tc, int command, f32 value);
// Returns 1 when the target was reached by this update (wrapped or finished).
int TimeCtrl_Update(TimeCtrl* tc, f32 dt);
// The pass count is saved when it is above 1 or endless, else the target.
void TimeCtrl_Save(const TimeCtrl* tc, TimeCtrlSave* save);
void TimeCtrl_Load(TimeCtrl* tc, const TimeCtrlSave* save);
