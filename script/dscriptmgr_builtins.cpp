// The built-in global functions that the script manager registers. Each checks
// its arguments, reports misuse through VM::Error and then returns without a
// result, unless noted.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/crc32.h"
#include "core/dynarray.h"
#include "core/reversecrc32mgr.h"
#include "script/dscriptmgr.h"
#include "script/talmyrobject.h"
#include "script/timerfunction.h"

namespace {

const VM::VarType& Arg(int i) { return VM::mpStack[i]; }

bool IsNumber(int nArgs, int i) { return i < nArgs && Arg(i).type == VM::TYPE_NUMBER; }

int Truncate(float f) { return VM::NumberToInt(f); }

// The value word of argument i read as a float, 0 for a missing argument.
float ArgWord(int nArgs, int i) { return i < nArgs ? Arg(i).GetNumber() : 0.0f; }

void DoNothing(int, VM::VarType*, void*) {}

}  // namespace

void DScriptMgr::RegisterBuiltins() {
  AddFunction("print", -1, DPrint, nullptr);
  AddFunction("random", 0, DRandom, nullptr);
  AddFunction("irandom", 1, DIRandom, nullptr);
  AddFunction("timestamp", 0, DTimestamp, nullptr);
  AddFunction("crc32", 1, DCrc32, nullptr);
  AddFunction("vdist", 2, DVDist, nullptr);
  AddFunction("mod", 2, DMod, nullptr);
  AddFunction("fmod", 2, DFMod, nullptr);
  AddFunction("createtimer", 3, DCreateTimer, nullptr);
  AddFunction("talmyr_printstats", 0, DPrintStats, nullptr);
  AddFunction("talmyr_resetstats", 0, DResetStats, nullptr);
  AddFunction("talmyr_printallvars", 0, DPrintAllVars, nullptr);
  AddFunction("iscreated", 1, TalmyrObject::DIsCreated, nullptr);
  AddFunction("istable", 1, TalmyrObject::DIsTable, nullptr);
  AddFunction("isuserdata", 1, TalmyrObject::DIsUserdata, nullptr);
  AddFunction("pausescripttimer", 1, TalmyrObject::DPauseScriptTimer, nullptr);
}

// print(...): prints nothing in this build.
void DScriptMgr::DPrint(int, int retSlot) { VM::ReturnNil(retSlot); }

// random(): 0 to 1 inclusive in steps of 0.0001.
void DScriptMgr::DRandom(int, int retSlot) {
  VM::ReturnNumber(retSlot, static_cast<float>(std::rand() % 10001) * 0.0001f);
}

// irandom(max): an integer from 1 to max (truncated).
void DScriptMgr::DIRandom(int nArgs, int retSlot) {
  if (!IsNumber(nArgs, 0)) {
    VM::Error("Syntax is irandom(max)");
    return;
  }
  const int n = Truncate(Arg(0).GetNumber());
  if (n <= 0) {
    VM::Error("Parameter to irandom, must be a integer greater than 0");
    return;
  }
  const int r = std::rand();
  // Small ranges draw from n * 11 values so that low bits of rand() matter less.
  const int result = n < 11 ? (r % (n * 11)) / 11 + 1 : r % n + 1;
  VM::ReturnNumber(retSlot, static_cast<float>(result));
}

// timestamp(): the script clock in seconds.
void DScriptMgr::DTimestamp(int, int retSlot) {
  VM::ReturnNumber(retSlot, static_cast<float>(mvTimestamp) / 1000.0f);
}

// crc32("name"): the name id of the lower-cased text (at most 255 characters).
void DScriptMgr::DCrc32(int nArgs, int retSlot) {
  const char* text = nArgs >= 1 ? VM::GetString(&Arg(0)) : nullptr;
  if (text == nullptr) {
    VM::Error("DScriptMgr::DCrc32, Error, syntax is crc32(\"name\")");
    return;
  }
  char lower[256];
  int n = 0;
  for (; text[n] != '\0' && n < 255; ++n) lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
  lower[n] = '\0';
  if (Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance()) names->Add(lower);
  if (retSlot != -1) VM::SetUserdata(&VM::maFullStack[retSlot], Halvoran::Crc32(lower).Value());
}

// vdist(a, b): the distance between two position tables.
void DScriptMgr::DVDist(int nArgs, int retSlot) {
  const VM::VMObject* a = nArgs >= 2 ? VM::GetTable(&Arg(0)) : nullptr;
  const VM::VMObject* b = nArgs >= 2 ? VM::GetTable(&Arg(1)) : nullptr;
  if (a == nullptr || b == nullptr) {
    VM::Error("DScriptMgr::DVDist, Error, syntax is vdist(vector1, vector2)");
    return;
  }
  V_t pa{}, pb{};
  Table2PosAngle(a, &pa, nullptr);
  Table2PosAngle(b, &pb, nullptr);
  const float dx = pb.x - pa.x;
  const float dy = pb.y - pa.y;
  const float dz = pb.z - pa.z;
  VM::ReturnNumber(retSlot, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// mod(a, b): the integer remainder, with the sign of a. A divisor that
// truncates to 0 gives no result.
void DScriptMgr::DMod(int nArgs, int retSlot) {
  if (!IsNumber(nArgs, 0) || !IsNumber(nArgs, 1)) VM::Error("DScriptMgr::DMod, Error, syntax is mod(number, number)");
  const int a = Truncate(ArgWord(nArgs, 0));
  const int b = Truncate(ArgWord(nArgs, 1));
  if (b == 0) {
    VM::Error("DScriptMgr::DMod, Error, division by zero");
    return;
  }
  const int remainder = b == -1 ? 0 : a - (a / b) * b;  // INT_MIN / -1 overflows
  VM::ReturnNumber(retSlot, static_cast<float>(remainder));
}

// fmod(a, b) of the floats.
void DScriptMgr::DFMod(int nArgs, int retSlot) {
  if (!IsNumber(nArgs, 0) || !IsNumber(nArgs, 1)) VM::Error("DScriptMgr::DFMod, Error, syntax is fmod(number, number)");
  VM::ReturnNumber(retSlot, std::fmod(ArgWord(nArgs, 0), ArgWord(nArgs, 1)));
}

// createtimer(function, period, loopcount): the timer's script table.
void DScriptMgr::DCreateTimer(int nArgs, int retSlot) {
  VM::VMObject* fn = nArgs >= 3 ? VM::GetFunction(&Arg(0)) : nullptr;
  if (fn == nullptr || !IsNumber(nArgs, 1) || !IsNumber(nArgs, 2) || mpTimerFuncs == nullptr) {
    VM::Error("ScriptMgr::DCreateTimer, Error, syntax is createtimer(function, period, loopcount)");
    return;
  }
  const int loops = std::clamp(Truncate(Arg(2).GetNumber()), -32768, 32767);
  auto* timer = new TimerFunction(Arg(1).GetNumber(), static_cast<s16>(loops), mvPauseRefCount > 0, fn);
  if (timer == nullptr) {
    VM::Error("ScriptMgr::DCreateTimer, Error, no memory for a timer");
    return;
  }
  if (!DynArray_Add(mpTimerFuncs, &timer)) {
    VM::Error("ScriptMgr::DCreateTimer, Error, no memory for a timer");
    delete timer;
    return;
  }
  VM::VMObject* table = timer->GetTalmyrTable();
  if (retSlot != -1) {
    if (table != nullptr)
      VM::SetTable(&VM::maFullStack[retSlot], table);
    else
      VM::SetNil(&VM::maFullStack[retSlot]);
  }
}

void DScriptMgr::DPrintStats(int, int) { VM::PrintStats(); }

void DScriptMgr::DResetStats(int, int) { VM::ResetStats(); }

void DScriptMgr::DPrintAllVars(int, int) { VM::VarCall(DoNothing, nullptr); }
