// Script timers (script class "timer"): each calls a script function once its
// period has passed, once, a number of times, or for ever. A timer never calls
// its function itself: it queues a delayed call that the script manager runs
// at the end of the same update.
#pragma once

#include "core/crc32.h"
#include "script/talmyrobject.h"

class TimerFunction : public TalmyrObject {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0x1D953005u);
  static_assert(static_cast<u32>(kTalmyrTypeId) == Halvoran::Crc32("timerfunction").Value());

  // loopCount: 1 fires once, above 1 counts the firings, 0 or below fires for
  // ever. The function is locked for the timer's life.
  TimerFunction(float period, s16 loopCount, bool runsWhilePaused, VM::VMObject* function);
  ~TimerFunction() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;

  // Adds dt (unless the timers are paused and this one was not made while
  // they were) and fires at most once: a longer delay is caught up on later
  // updates.
  void Update(float dt);
  bool IsDone() const { return mbDone != 0; }

  // Releases the class table.
  static void DestroyTalmyrClass();
  // timer:destroy(): the timer is deleted at the next update and fires no more.
  static void DDestroy(int nArgs, int retSlot);

 private:
  float mvPeriod;
  float mvElapsed = 0.0f;
  s16 mvLoopCount;
  u8 mbDone = 0;
  u8 mbRunsWhilePaused;
  VM::VMObject* mpFunction;
};

// The class table of "timer": one function, "destroy".
extern VM::VMObject* Timer_pClassTable;
