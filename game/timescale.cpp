/*
 * Scales each frame's time by a multiplier that scripts can change: DSetTimeScale hands a number
 * to SetDeltaMultiplier, and later Scale calls use the result.
 */
#include "game/timescale.h"

#include "script/dscriptmgr.h"
#include "script/vm.h"

float TimeScale::mvMultiplier = 1.0f;
float TimeScale::mvUnscaledDelta = 0.0f;

void TimeScale::SetDeltaMultiplier(float value) {
  // Tested before the sign, or -1 would fall through to normal speed like -0.5 does.
  if (value == -1.0f) {
    mvMultiplier = 0.0f;
  } else if (value > 0.0f) {
    mvMultiplier = value;
  } else {
    mvMultiplier = 1.0f;
  }
}

float TimeScale::Scale(float dt) {
  mvUnscaledDelta = dt;
  return dt * mvMultiplier;
}

void TimeScale::RegisterTalmyrFunctions() { DScriptMgr::AddFunction("timescale_set", 1, DSetTimeScale, nullptr); }

void TimeScale::DSetTimeScale(int nArgs, int retSlot) {
  if (VM::IsNumber(nArgs, 0)) {
    SetDeltaMultiplier(VM::Number(nArgs, 0));
  } else {
    VM::Error("*** TimeScale::DSet - Error, syntax is timescale:set(number)\n");
  }
  VM::ReturnNil(retSlot);
}
