// Script callbacks for person tests: native functions that write "name",
// "name 0.2500" (a number argument) or "name table" into one log when the
// script manager runs its delayed calls. Needs a script manager.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "script/vmobject.h"

namespace persontest {

inline std::vector<std::string>& ScriptCallLog() {
  static std::vector<std::string> log;
  return log;
}

inline void RecordScriptCall(int nArgs, int) {
  std::string call = static_cast<const char*>(VM::GetCurrentFunctionUserdata());
  if (nArgs > 0) {
    const VM::VarType& v = VM::mpStack[0];
    if (v.type == VM::TYPE_NUMBER) {
      char text[32];
      std::snprintf(text, sizeof text, " %.4f", v.GetNumber());
      call += text;
    } else if (v.type == VM::TYPE_TABLE) {
      call += " table";
    }
  }
  ScriptCallLog().push_back(call);
}

// A recording callback held locked, as the script class hands callbacks over.
inline VM::VMObject* RecordingCallback(const char* name) {
  VM::VMObject* fn = VM::NewFunction(Halvoran::Crc32(name).Value(), 1, RecordScriptCall, const_cast<char*>(name));
  VM::LockObject(fn);
  return fn;
}

// Runs the delayed calls and hands over (and clears) what they logged.
inline std::vector<std::string> TakeScriptCalls() {
  DScriptMgr::ExecuteDelayedCalls();
  std::vector<std::string> calls;
  calls.swap(ScriptCallLog());
  return calls;
}

}  // namespace persontest
