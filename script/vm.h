// The Talmyr virtual machine (namespace VM): values and objects, tables,
// globals, the interpreter, and the machine's life cycle and error reporting.
// Everything runs on the main thread.
#pragma once

#include "script/interpreter.h"
#include "script/vmcode.h"
#include "script/vmglobals.h"
#include "script/vmobject.h"
#include "script/vmtable.h"

namespace VM {

// Lays out the object pool, the table pools, the globals and the stacks.
// Reports and leaves the machine unusable when memory is short; a second call
// while created does nothing.
void Create();
// Frees every object, every global, the globals table and the pools.
void Destroy();
bool IsCreated();

// A script error: formats the message with the printf conventions and
// writes it to the log as "FILE:LINE: script error: message" (the innermost
// running script function's file and line); execution continues in the
// caller. The last message and the number of errors so far stay readable for
// tools and tests.
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error a script or the game may make again every frame (a call of a
// global that holds no function): counted and kept as the last message each
// time, written to the log only the first time for its key while the machine
// runs.
void ErrorOnce(u32 key, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Assert(int condition, const char* message);
const char* GetLastError();
int GetErrorCount();

void PrintStats();
void ResetStats();

}  // namespace VM
