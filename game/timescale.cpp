#include "game/timescale.h"

#include "script/dscriptmgr.h"
#include "script/vm.h"

float TimeScale::mvMultiplier = 1.0f;
float TimeScale::mvUnscaledDelta = 0.0f;

void TimeScale::SetDeltaMultiplier(float value) {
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
  // Without an argument slot 0 holds whatever the frame left there.
  if (nArgs >= 1 && VM::mpStack[0].type == VM::TYPE_NUMBER) {
    SetDeltaMultiplier(VM::mpStack[0].GetNumber());
  } else {
    VM::Error("*** TimeScale::DSet - Error, syntax is timescale:set(number)\n");
  }
  VM::ReturnNil(retSlot);
}
