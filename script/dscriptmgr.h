// The script manager: the front door of the script runtime. It starts and
// stops the virtual machine, registers the built-in global functions, loads
// script files (source text through the compiler, or precompiled words),
// unloads a file's functions, calls script functions at once or at the end of
// the frame (the delayed-call queue), runs script timers with a pause count,
// and converts tables to and from save records and positions.
//
// The native calling convention: a native takes (int nArgs, int retSlot). Its
// arguments are VM::mpStack slots 0 to nArgs - 1 (in a method call slot 0 is
// the object's table). retSlot is an absolute index into VM::maFullStack, or
// -1 when the caller wants no result; a native that returns something writes
// the whole value there, one that returns nothing leaves the slot alone. A
// native checks its own argument types, reports misuse through VM::Error and
// then returns without a result. To call back into scripts it puts the
// arguments in its own frame from slot VM::mnSafeStackIndex upward.
//
// Once a frame the game runs VM::CollectGarbage and then DScriptMgr::Update.
#pragma once

#include "core/snipmath.h"
#include "host/arena.h"
#include "script/compileerror.h"
#include "script/nativeargs.h"  // natives read their arguments and write results through it
#include "script/vm.h"

struct DynArray;
struct Queue;

class DScriptMgr {
 public:
  static constexpr int kMaxDelayedCalls = 100;
  static constexpr int kMaxDelayArgs = 10;

  // A queued call: it holds a reference on the function and on each String,
  // Table or Function argument until it has run or been discarded.
  struct DelayCall {
    int nArgs;
    VM::VarType args[kMaxDelayArgs];
    host::ArenaRef<VM::VMObject> function;
  };

  // Starts the machine, the queue and the timer list and registers the 16
  // built-in functions. Safe to call again once destroyed.
  static void Create();
  // Deletes every timer and queued call, the timer class and the machine.
  static void Destroy();
  static bool IsCreated();

  // The frame: the script clock advances, every timer updates (a finished one
  // is deleted), then the queued calls run, also those queued meanwhile.
  static void Update(float dt);
  // Runs queued calls until the queue is empty.
  static void ExecuteDelayedCalls();
  // Discards every queued call without running it and deletes every timer
  // (the end of a mission); globals are untouched.
  static void Flush();
  static void PrintStats();
  // Non-zero adds one to the timer pause count; 0 takes one off (never below 0).
  static void Pause(int on);

  // Installs a script file: precompiled when it begins with 0x1BADBABE, else
  // source text. Every function becomes (or replaces) the global of its name,
  // tagged with the CRC-32 of fileName. Returns 1 when installed, 0 when
  // nothing was: a syntax error (silent), a refused limit or a bad
  // precompiled file (reported, naming the file). The buffer may be freed
  // afterwards.
  static int LoadScript(const char* buffer, int length, const char* fileName);
  // The file's functions become Nil; without funcsOnly every Nil, Boolean and
  // flag-less Number global goes too.
  static void UnloadScript(const char* fileName, int funcsOnly);
  // Why the last LoadScript failed (its line 0 for a precompiled file).
  static const CompileError& GetLastLoadError();

  // Calls with the arguments in the current frame's slots 0 to nArgs - 1.
  static void Call(unsigned nameId, int nArgs, int retSlot);
  static void Call(VM::VMObject* fn, int nArgs, int retSlot);
  // Queues a call with copies of the current frame's slots firstArg to
  // firstArg + nArgs - 1. A full queue drops the call silently; more than 10
  // arguments, or a name that holds no function, is refused with an error.
  static void DelayedCall(unsigned nameId, int nArgs, int firstArg);
  static void DelayedCall(VM::VMObject* fn, int nArgs, int firstArg);

  // Save records of a table's Boolean and Number entries: 12 bytes each
  // {u32 key, u8 type (0 Boolean, 1 Number), 3 bytes untouched, u32 value},
  // big-endian, then a zero word. Nothing is written past size: records that
  // do not fit (with the terminator) are left out. Returns the bytes used.
  static int SaveTable(VM::VMObject* table, char* buffer, int size);
  // A new table (a temporary) from records, read until a zero key or the end
  // of size bytes; null when the machine has no room.
  static VM::VMObject* LoadTable(const char* buffer, int size);

  // x, y, z of a position table (a missing field reads 0) and its "angle" in
  // radians (0 when absent); angle may be null.
  static void Table2PosAngle(const VM::VMObject* table, V_t* pos, float* angle);
  // A new table (a temporary) with Numbers x, y, z and angle (unchanged).
  static VM::VMObject* PosAngle2Table(const V_t* pos, float angle);

  // A global native function: the global named `name` (its folded CRC-32)
  // becomes a new native function object, replacing what it held. argc is
  // the expected argument count, -1 for any; it is recorded, never checked.
  static void AddFunction(const char* name, int argc, VM::NativeFunction fn, void* userdata);
  // A function of a native class: stored in the class table under the name
  // id of `name`; the function object's own name id is that of the
  // qualified name ("player_lockmovement"), which is not a global. argc counts
  // the object too.
  static void AddClassFunction(VM::VMObject* table, const char* name, const char* qualifiedName, int argc,
                               VM::NativeFunction fn, void* userdata);

  // The built-in global functions.
  static void DPrint(int nArgs, int retSlot);
  static void DRandom(int nArgs, int retSlot);
  static void DIRandom(int nArgs, int retSlot);
  static void DTimestamp(int nArgs, int retSlot);
  static void DCrc32(int nArgs, int retSlot);
  static void DVDist(int nArgs, int retSlot);
  static void DMod(int nArgs, int retSlot);
  static void DFMod(int nArgs, int retSlot);
  static void DCreateTimer(int nArgs, int retSlot);
  static void DPrintStats(int nArgs, int retSlot);
  static void DResetStats(int nArgs, int retSlot);
  static void DPrintAllVars(int nArgs, int retSlot);

  static Queue* mpDelayedCallQueue;  // DelayCall records
  static DynArray* mpTimerFuncs;     // TimerFunction*, in creation order
  static u32 mvTimestamp;            // milliseconds since Create
  static int mvPauseRefCount;

 private:
  static void RegisterBuiltins();
  static void RunDelayCall(DelayCall* call);
  static void ReleaseDelayCall(DelayCall* call);
  static void DeleteTimers();
};
