// The time scale: slows down, speeds up or freezes the game world without
// touching the frame loop. The game world root multiplies every frame time it
// receives by mvMultiplier before it hands the time on to its managers, and
// keeps the time before scaling in mvUnscaledDelta for code that must run in
// real time. Scripts set the multiplier with "timescale_set".
#pragma once

class TimeScale {
 public:
  static float mvMultiplier;     // 1.0 until set
  static float mvUnscaledDelta;  // this frame's time before scaling

  // A new value v: exactly -1 freezes the world (multiplier 0); v above 0 is
  // the multiplier; 0 and every other negative value give normal speed (1).
  static void SetDeltaMultiplier(float value);
  // The start of a game root's frame: keeps dt as the unscaled time and
  // returns it scaled, the time the root hands to its managers and scripts.
  static float Scale(float dt);
  // The global script function "timescale_set" (one argument).
  static void RegisterTalmyrFunctions();
  // timescale_set(number): applies the rule to the number; anything else is
  // a script error and changes nothing. Returns nil either way.
  static void DSetTimeScale(int nArgs, int retSlot);
};
