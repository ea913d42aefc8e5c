/*
 * Keeps a playback clock in ticks. A command chooses the target and the passes left, and each
 * update moves the time towards that target, then wraps or finishes there. The range comes from
 * TimeCtrl_Init alone, so it must run before a command or TimeCtrl_Load, which both read the
 * length.
 */
#include "character/timectrl.h"

#include <cmath>

#include "character/animkeys.h"

void TimeCtrl_Init(TimeCtrl* tc, f32 start, f32 end) {
  tc->flags = TIMECTRL_PAUSED;
  tc->time = tc->prevTime = 0.0f;
  tc->start = start;
  tc->end = end;
  tc->length = end - start;
  tc->target = end;
  tc->loops = 0.0f;
}

void TimeCtrl_Cmd(TimeCtrl* tc, int command, f32 value) {
  tc->flags &= ~(TIMECTRL_PAUSED | TIMECTRL_REVERSE | TIMECTRL_FINISHED);
  switch (command) {
    case TIMECTRL_PLAY:
      tc->target = tc->length;
      tc->loops = value;
      break;
    case TIMECTRL_PLAYTO:
      tc->target = tc->length * value;
      tc->loops = 1.0f;
      break;
    case TIMECTRL_PLAYFWD:
      tc->target = tc->time + tc->length * value;
      tc->loops = 1.0f;
      break;
    case TIMECTRL_PLAYBACK:
      // With length 4800, time 2400 and value 0.25 the target is 1200; the time now lies past it,
      // so the check after the switch sets reverse.
      tc->target = tc->time - tc->length * value;
      tc->loops = 1.0f;
      break;
    case TIMECTRL_SET:
      // Time and target coincide with one pass left, so the next update finishes even with dt 0
      // and lands exactly here.
      tc->time = tc->prevTime = tc->target = tc->length * value;
      tc->loops = 1.0f;
      break;
    case TIMECTRL_STOP:
      tc->flags |= TIMECTRL_PAUSED;
      break;
    case TIMECTRL_SPEED:
      // The pass count stays as it was: after a finished playback it is 0, so this command then
      // runs endlessly.
      if (value < 0.0f) {
        tc->target = 0.0f;
        tc->flags |= TIMECTRL_REVERSE;
      } else if (value > 0.0f) {
        tc->target = tc->length;
      }
      break;
    default:
      break;
  }
  if (tc->time > tc->target) tc->flags |= TIMECTRL_REVERSE;
}

int TimeCtrl_Update(TimeCtrl* tc, f32 dt) {
  tc->prevTime = tc->time;
  if (tc->flags & TIMECTRL_PAUSED) return 0;
  const bool reverse = (tc->flags & TIMECTRL_REVERSE) != 0;
  bool reached;
  if (reverse) {
    tc->time -= ANIM_TICKS_PER_SECOND * dt;
    reached = tc->time <= tc->target || tc->time <= tc->start;
  } else {
    tc->time += ANIM_TICKS_PER_SECOND * dt;
    reached = tc->time >= tc->target || tc->time >= tc->end;
  }
  if (!reached) return 0;
  // Two passes: the first arrival leaves 1 and wraps, the second leaves 0, snaps to the target and
  // pauses. A count of 0 on entry skips this.
  if (tc->loops > 0.0f) {
    tc->loops -= 1.0f;
    if (tc->loops <= 0.0f) {
      tc->loops = 0.0f;
      tc->time = tc->target;
      tc->flags |= TIMECTRL_PAUSED | TIMECTRL_FINISHED;
      return 1;
    }
  }
  // Endless, or passes left: wrap.
  if (reverse) {
    tc->time = tc->end;
    tc->target = tc->start;
  } else {
    // Without a length there is nothing to wrap over (fmod would give NaN).
    tc->time = tc->length > 0.0f ? std::fmod(tc->time, tc->length) : tc->start;
    tc->target = tc->length;
  }
  return 1;
}

void TimeCtrl_Save(const TimeCtrl* tc, TimeCtrlSave* save) {
  // One word holds either value: a single pass may end anywhere, so its target is kept, while
  // other counts reload with the length as target.
  const bool saveLoops = tc->loops > 1.0f || tc->loops == 0.0f;
  save->flags = saveLoops ? tc->flags | TIMECTRLSAVE_FLAG_LOOPS : tc->flags & ~TIMECTRLSAVE_FLAG_LOOPS;
  save->time = tc->time;
  save->loopsOrTarget = saveLoops ? tc->loops : tc->target;
}

void TimeCtrl_Load(TimeCtrl* tc, const TimeCtrlSave* save) {
  const u32 flags = save->flags;
  tc->flags = flags & ~TIMECTRLSAVE_FLAG_LOOPS;
  tc->time = tc->prevTime = save->time;
  if (flags & TIMECTRLSAVE_FLAG_LOOPS) {
    tc->loops = save->loopsOrTarget;
    tc->target = tc->length;
  } else {
    tc->loops = 1.0f;
    tc->target = save->loopsOrTarget;
  }
}
