/*
 * Starts and stops the script machine and does its work for each frame: a millisecond clock, a
 * list of timers and a bounded queue of delayed calls. DelayedCall checks a call, copies its
 * arguments and locks the objects they name; Update runs the timers first and then the queue,
 * giving the locks back after each call. Destroy empties the timers and the queue before it stops
 * the machine, because releasing those objects still needs it.
 */
#include "script/dscriptmgr.h"

#include <cmath>

#include "core/crc32.h"
#include "core/dynarray.h"
#include "core/reversecrc32mgr.h"
#include "core/snipqueue.h"
#include "host/os.h"
#include "script/timerfunction.h"

Queue* DScriptMgr::mpDelayedCallQueue = nullptr;
DynArray* DScriptMgr::mpTimerFuncs = nullptr;
u32 DScriptMgr::mvTimestamp = 0;
int DScriptMgr::mvPauseRefCount = 0;

namespace {

// The types whose value names a machine object, which a queued call must therefore lock.
bool IsCounted(const VM::VarType& v) {
  return v.type == VM::TYPE_STRING || v.type == VM::TYPE_TABLE || v.type == VM::TYPE_FUNCTION;
}

TimerFunction* TimerAt(int i) { return *static_cast<TimerFunction**>(DynArray_Element(DScriptMgr::mpTimerFuncs, i)); }

}  // namespace

// ---- Life cycle ----

void DScriptMgr::Create() {
  // The queue pointer doubles as the mark that the manager exists, so a second Create does
  // nothing.
  if (mpDelayedCallQueue != nullptr) return;
  VM::Create();
  if (!VM::IsCreated()) return;  // reported by the VM
  mpDelayedCallQueue = Queue_New(kMaxDelayedCalls, sizeof(DelayCall));
  mpTimerFuncs = DynArray_New(sizeof(TimerFunction*));
  if (mpDelayedCallQueue == nullptr || mpTimerFuncs == nullptr) {
    OSReport("DScriptMgr::Create: not enough memory for the script manager\n");
    // Destroy tests the list and the queue for null, so it can also undo a Create that got only
    // one of them.
    Destroy();
    return;
  }
  mvTimestamp = 0;
  mvPauseRefCount = 0;
  Halvoran::RememberName("_talmyrobject");
  RegisterBuiltins();
}

bool DScriptMgr::IsCreated() { return mpDelayedCallQueue != nullptr; }

void DScriptMgr::DeleteTimers() {
  if (mpTimerFuncs == nullptr) return;
  for (int i = 0; i < DynArray_NumElements(mpTimerFuncs); ++i) delete TimerAt(i);
  DynArray_Empty(mpTimerFuncs);
}

void DScriptMgr::Destroy() {
  DeleteTimers();
  if (mpTimerFuncs != nullptr) DynArray_Delete(mpTimerFuncs);
  mpTimerFuncs = nullptr;
  if (mpDelayedCallQueue != nullptr) {
    DelayCall call;
    while (Queue_Get(mpDelayedCallQueue, &call)) ReleaseDelayCall(&call);
    Queue_Delete(mpDelayedCallQueue);
  }
  mpDelayedCallQueue = nullptr;
  TimerFunction::DestroyTalmyrClass();
  VM::Destroy();
  mvTimestamp = 0;
  mvPauseRefCount = 0;
}

// Only pending work goes: the clock, the pause count and the machine stay as they are.
void DScriptMgr::Flush() {
  if (mpDelayedCallQueue != nullptr) {
    DelayCall call;
    while (Queue_Get(mpDelayedCallQueue, &call)) ReleaseDelayCall(&call);
  }
  DeleteTimers();
}

void DScriptMgr::PrintStats() {}

void DScriptMgr::Pause(int on) {
  // Pauses nest: two calls with 1 need two calls with 0, and surplus calls with 0 are ignored.
  if (on)
    ++mvPauseRefCount;
  else if (mvPauseRefCount >= 1)
    --mvPauseRefCount;
}

// ---- The frame ----

void DScriptMgr::Update(float dt) {
  if (mpDelayedCallQueue == nullptr) return;
  // A negative or NaN frame time does not turn the clock back.
  const float ms = dt * 1000.0f;
  // Fractions are dropped, so a frame of 0.0165 adds 16. A value too large for a u32 adds the
  // maximum instead, since converting it would be undefined.
  if (ms > 0.0f) mvTimestamp += ms < 4294967295.0f ? static_cast<u32>(ms) : 0xFFFFFFFFu;

  // A finished timer goes at once; the last timer takes its place in the list.
  for (int i = 0; i < DynArray_NumElements(mpTimerFuncs);) {
    TimerFunction* timer = TimerAt(i);
    timer->Update(dt);
    if (timer->IsDone()) {
      // The timer leaves the list before it is deleted, so the list never holds a dead pointer. i
      // stays put, because the timer moved into this place has not been updated yet.
      DynArray_Remove(mpTimerFuncs, i);
      delete timer;
    } else {
      ++i;
    }
  }
  ExecuteDelayedCalls();
}

void DScriptMgr::ExecuteDelayedCalls() {
  if (mpDelayedCallQueue == nullptr) return;
  DelayCall call;
  // Each call leaves the queue before it runs, which frees its place; a call that it queues in
  // turn is run by this same loop.
  while (Queue_Get(mpDelayedCallQueue, &call)) {
    RunDelayCall(&call);
    ReleaseDelayCall(&call);
  }
}

// The arguments go to the frame from the safe slot up, which is slot 0 at top
// level: a native that runs the queue keeps its own arguments.
void DScriptMgr::RunDelayCall(DelayCall* call) {
  // The safe slot is relative to the current frame, so the test below adds VM::mvBase to get the
  // absolute slot.
  const int base = VM::mnSafeStackIndex;
  // A call refused here is still released by ExecuteDelayedCalls, so its references are not lost.
  if (VM::mvBase + base + call->nArgs > VM::kStackSlots) {
    VM::Error("DScriptMgr::DelayedCall - Error, no stack room for a delayed call\n");
    return;
  }
  for (int i = 0; i < call->nArgs; ++i) VM::mpStack[base + i] = call->args[i];
  // The result slot -1 discards what the function returns: nobody is waiting for it by now.
  VM::Call(call->function.get(), base, call->nArgs, -1);
}

void DScriptMgr::ReleaseDelayCall(DelayCall* call) {
  for (int i = 0; i < call->nArgs; ++i) VM::DecreaseObjectRef(&call->args[i]);
  if (VM::VMObject* fn = call->function.get()) VM::UnlockObject(fn);
  // Clearing the function and the count makes a second release of the same record harmless.
  call->function.set(nullptr);
  call->nArgs = 0;
}

// ---- Calls ----

void DScriptMgr::Call(unsigned nameId, int nArgs, int retSlot) { VM::Call(nameId, 0, nArgs, retSlot); }

void DScriptMgr::Call(VM::VMObject* fn, int nArgs, int retSlot) { VM::Call(fn, 0, nArgs, retSlot); }

// The name is looked up now, not when the call runs, so giving the global another function later
// in the frame does not change what was queued.
void DScriptMgr::DelayedCall(unsigned nameId, int nArgs, int firstArg) {
  const VM::VarType* global = VM::GetVar(nameId);
  VM::VMObject* fn = global ? VM::GetFunction(global) : nullptr;
  if (fn == nullptr) {
    Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
    VM::Error("DScriptMgr::DelayedCall - Error, function '%s' could not be found or isn't a valid function\n",
              names ? names->Get(Halvoran::Crc32::FromValue(nameId)) : "?");
    return;
  }
  DelayedCall(fn, nArgs, firstArg);
}

void DScriptMgr::DelayedCall(VM::VMObject* fn, int nArgs, int firstArg) {
  if (mpDelayedCallQueue == nullptr) return;
  fn = VM::CheckObject(fn);
  if (fn == nullptr || fn->kind != VM::KIND_FUNCTION) {
    VM::Error("DScriptMgr::DelayedCall - Error, the function to call isn't a valid function\n");
    return;
  }
  // The record holds its arguments in a fixed array of kMaxDelayArgs, so the count must be checked
  // before the copy.
  if (nArgs < 0 || nArgs > kMaxDelayArgs) {
    VM::Error("DScriptMgr::DelayedCall - Error, %d arguments; a delayed call takes at most %d\n", nArgs,
              kMaxDelayArgs);
    return;
  }
  const int first = VM::mvBase + firstArg;
  // Arguments may be read from the slack above kStackSlots as well. A call without arguments reads
  // no slot, so its firstArg does not matter.
  if (nArgs > 0 && (firstArg < 0 || first + nArgs > VM::kStackSlots + VM::kStackSlack)) {
    VM::Error("DScriptMgr::DelayedCall - Error, arguments outside the stack\n");
    return;
  }
  // The last of the 100 places is filled only when the queue is full. Testing this before any
  // object is locked leaves nothing to undo.
  if (Queue_PeekEntry(mpDelayedCallQueue, kMaxDelayedCalls - 1) != nullptr) return;  // full: dropped

  DelayCall call{};
  call.nArgs = nArgs;
  for (int i = 0; i < nArgs; ++i) {
    VM::VarType v = VM::maFullStack[first + i];
    // A value that names no live object is passed on as nil.
    if (IsCounted(v)) {
      // The lock keeps the object alive after the caller's frame is gone, until ReleaseDelayCall
      // gives it back.
      if (VM::VMObject* object = VM::GetObject(&v))
        VM::LockObject(object);
      else
        VM::SetNil(&v);
    }
    call.args[i] = v;
  }
  VM::LockObject(fn);
  call.function.set(fn);
  // Once queued, the record's references belong to the queue's copy and must not be released here;
  // only a failed put gives them back.
  if (!Queue_Put(mpDelayedCallQueue, &call)) ReleaseDelayCall(&call);
}

// ---- Registration ----

void DScriptMgr::AddFunction(const char* name, int argc, VM::NativeFunction fn, void* userdata) {
  // The function object and the global share this id, so calls by name id find it.
  const u32 id = Halvoran::Crc32(name).Value();
  Halvoran::RememberName(name);
  VM::VMObject* function = VM::NewFunction(id, argc, fn, userdata);
  if (function == nullptr) return;  // reported by the VM
  VM::SetVarFunction(id, function);
}

void DScriptMgr::AddClassFunction(VM::VMObject* table, const char* name, const char* qualifiedName, int argc,
                                  VM::NativeFunction fn, void* userdata) {
  Halvoran::RememberName(name);
  Halvoran::RememberName(qualifiedName);
  VM::VMObject* function = VM::NewFunction(Halvoran::Crc32(qualifiedName).Value(), argc, fn, userdata);
  // Without a function object the class table is left as it was.
  if (function == nullptr) return;
  VM::VarType value;
  VM::SetFunction(&value, function);
  VM::SetTableVar(table, Halvoran::Crc32(name).Value(), &value);
}
