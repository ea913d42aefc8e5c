/*
 * Runs script timers: Update gathers time, queues the script function when the period has passed,
 * and marks the timer done after its last firing. Neither Update nor DDestroy deletes the timer;
 * they set mbDone, which IsDone reports.
 */
#include "script/timerfunction.h"

#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

VM::VMObject* Timer_pClassTable = nullptr;

TimerFunction::TimerFunction(float period, s16 loopCount, bool runsWhilePaused, VM::VMObject* function)
    : mvPeriod(period), mvLoopCount(loopCount), mbRunsWhilePaused(runsWhilePaused ? 1 : 0), mpFunction(function) {
  VM::LockObject(mpFunction);
}

TimerFunction::~TimerFunction() {
  if (VM::IsCreated() && VM::CheckObject(mpFunction) != nullptr) VM::UnlockObject(mpFunction);
}

bool TimerFunction::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

VM::VMObject* TimerFunction::GetTalmyrClass() {
  return NativeClass::Table(&Timer_pClassTable, [](VM::VMObject* table) {
    static constexpr NativeClass::Function kFunctions[] = {
        {"destroy", "timer_destroy", 1, DDestroy},
    };
    NativeClass::AddFunctions(table, kFunctions);
  });
}

void TimerFunction::DestroyTalmyrClass() { NativeClass::Release(&Timer_pClassTable); }

void TimerFunction::Update(float dt) {
  if (!mbRunsWhilePaused && DScriptMgr::mvPauseRefCount > 0) return;
  mvElapsed += dt;
  // The comparison is strict, so time equal to the period still waits. With period 1.0 and dt 2.5
  // it fires once and keeps 1.5, enough to fire again next update.
  if (mvElapsed > mvPeriod && !mbDone) {
    DScriptMgr::DelayedCall(mpFunction, 0, 0);
    mvElapsed -= mvPeriod;
    // A count of 3 goes to 2, then 1, and the third firing ends it; 0 or below matches neither
    // branch.
    if (mvLoopCount == 1)
      mbDone = 1;
    else if (mvLoopCount > 1)
      --mvLoopCount;
  }
}

void TimerFunction::DDestroy(int nArgs, int retSlot) {
  auto* timer = nArgs >= 1 ? static_cast<TimerFunction*>(GetThis(kTalmyrTypeId)) : nullptr;
  if (timer == nullptr) {
    VM::Error("*** TimerFunction::DDestroy - Error, could not find Talmyr Object ***\n");
    return;
  }
  timer->mbDone = 1;
  VM::ReturnNil(retSlot);
}
