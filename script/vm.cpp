#include "script/vm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/os.h"
#include "script/interpreter.h"
#include "script/scriptfilenames.h"

namespace VM {

namespace {

bool sCreated = false;
char sLastError[512];
int sErrorCount = 0;

// The keys of the errors logged once. When the table is full, later keys are
// logged every time: the log may grow, the table does not.
constexpr int kOnceKeys = 256;
u32 sOnceKeys[kOnceKeys];
int sNumOnceKeys = 0;

// True the first time a key is seen since the machine was made.
bool FirstTimeFor(u32 key) {
  for (int i = 0; i < sNumOnceKeys; ++i)
    if (sOnceKeys[i] == key) return false;
  if (sNumOnceKeys < kOnceKeys) sOnceKeys[sNumOnceKeys++] = key;
  return true;
}

void ResetStacks() {
  for (VarType& slot : maFullStack) slot = VarType{};
  mvBase = 0;
  mpStack = maFullStack;
  mvStackMax = kStackSlots;
  mvCallStackPos = -1;
  mnSafeStackIndex = 0;
}

// Errors never vanish: each goes to the log with the file and line of the
// innermost script function running (a native's error is reported at the
// script line that called it).
void ReportLastError() {
  int length = static_cast<int>(std::strlen(sLastError));
  while (length > 0 && sLastError[length - 1] == '\n') --length;
  for (int i = mvCallStackPos; i >= 0; --i) {
    const FunctionData* f = maCallStack[i].function;
    if (f == nullptr || f->native != nullptr) continue;
    const char* file = ScriptFileNames_Get(f->fileTag);
    OSReport("%s:%d: script error: %.*s\n", file ? file : "(unnamed script)", maCallStack[i].line, length,
             sLastError);
    return;
  }
  OSReport("script error: %.*s\n", length, sLastError);
}

}  // namespace

void Create() {
  if (sCreated) return;
  ResetStacks();
  sNumOnceKeys = 0;
  const bool objects = CreateObjects();
  const bool globals = CreateGlobals();
  const bool tables = CreateTables();
  if (!objects || !globals || !tables) {
    OSReport("VM::Create: not enough memory for the script machine\n");
    DestroyObjects();
    DestroyGlobals();
    DestroyTables();
    return;
  }
  sCreated = true;
}

void Destroy() {
  if (!sCreated) return;
  // Objects first: they give back heap strings and function code; the table
  // pools then go whole.
  DestroyObjects();
  DestroyGlobals();
  DestroyTables();
  ResetStacks();
  sCreated = false;
}

bool IsCreated() { return sCreated; }

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(sLastError, sizeof sLastError, format, args);
  va_end(args);
  ++sErrorCount;
  ReportLastError();
}

void ErrorOnce(u32 key, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(sLastError, sizeof sLastError, format, args);
  va_end(args);
  ++sErrorCount;
  if (FirstTimeFor(key)) ReportLastError();
}

void Assert(int condition, const char* message) {
  if (!condition) Error("%s", message ? message : "assertion failed");
}

const char* GetLastError() { return sLastError; }

int GetErrorCount() { return sErrorCount; }

void PrintStats() {}

void ResetStats() {}

}  // namespace VM
