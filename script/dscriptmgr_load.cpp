// Loading and unloading script files.
#include "core/crc32.h"
#include "core/reversecrc32mgr.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "script/compiler.h"
#include "script/dscriptmgr.h"
#include "script/precompiled.h"
#include "script/scriptfilenames.h"

namespace {

CompileError sLastLoadError;

struct NewFunction {
  u32 nameId;
  VM::VMObject* function;
};

// Makes every global's holder and every function object first, and sets the
// globals only when all of them exist, so that a file is installed whole or
// not at all: setting a global that has a holder cannot fail. Objects made
// before a failure stay temporaries and go with the next collection; holders
// made for new names stay, holding nil, which scripts cannot tell from no
// global.
template <class Source>
bool Install(int count, const char* fileName, const Source& source) {
  const u32 tag = Halvoran::Crc32(fileName).Value();
  ScriptFileNames_Add(tag, fileName);
  NewFunction* made = count > 0 ? static_cast<NewFunction*>(_Mem_Alloc(count * sizeof(NewFunction))) : nullptr;
  if (count > 0 && made == nullptr) {
    sLastLoadError.Fail(0, "out of memory");
    return false;
  }
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    u32 nameId;
    int nParams;
    const int* code;
    int nWords;
    source(i, &nameId, &nParams, &code, &nWords);
    if (VM::GetVar(nameId) == nullptr) {
      const VM::VarType nil{};
      VM::SetVar(nameId, &nil);
      if (VM::GetVar(nameId) == nullptr) {
        sLastLoadError.Fail(0, "out of memory for its globals");
        ok = false;
        break;
      }
    }
    made[i] = NewFunction{nameId, VM::NewFunction(nameId, nParams, code, nWords, static_cast<int>(tag))};
    if (made[i].function == nullptr) {
      sLastLoadError.Fail(0, "no room for its functions: %s", VM::GetLastError());
      ok = false;
    }
  }
  for (int i = 0; i < count && ok; ++i) VM::SetVarFunction(made[i].nameId, made[i].function);
  if (made != nullptr) Mem_Free(made);
  return ok;
}

}  // namespace

const CompileError& DScriptMgr::GetLastLoadError() { return sLastLoadError; }

int DScriptMgr::LoadScript(const char* buffer, int length, const char* fileName) {
  sLastLoadError = CompileError{};
  if (fileName == nullptr) fileName = "";
  Halvoran::RememberName(fileName);
  if (!VM::IsCreated()) {
    sLastLoadError.Fail(0, "the script manager is not running");
    return 0;
  }
  if (buffer == nullptr || length < 0) length = 0;

  if (Precompiled_IsImage(buffer, length)) {
    PrecompiledScript script;
    const char* why = nullptr;
    if (!script.Read(buffer, length, &why)) {
      sLastLoadError.Fail(0, "%s", why);
      OSReport("DScriptMgr::LoadScript - Error, precompiled script '%s' refused: %s\n", fileName, why);
      return 0;
    }
    const bool ok = Install(script.GetNumFunctions(), fileName,
                            [&](int i, u32* nameId, int* nParams, const int** code, int* nWords) {
                              const PrecompiledFunction& f = script.GetFunction(i);
                              *nameId = f.nameId;
                              *nParams = f.nParams;
                              *code = f.code;
                              *nWords = f.nWords;
                            });
    if (!ok) OSReport("DScriptMgr::LoadScript - Error, '%s': %s\n", fileName, sLastLoadError.message);
    return ok ? 1 : 0;
  }

  TalmyrCompiler compiler;
  if (!compiler.Compile(buffer, length, fileName[0] != '\0' ? fileName : nullptr)) {
    // Nothing of the file is installed; the first error is reported with the
    // file and line, a syntax error as much as a refused limit.
    sLastLoadError = compiler.GetError();
    OSReport("DScriptMgr::LoadScript - Error, %s:%d: %s\n", fileName, sLastLoadError.line, sLastLoadError.message);
    return 0;
  }
  for (int i = 0; i < compiler.GetNumFunctions(); ++i) Halvoran::RememberName(compiler.GetFunction(i)->GetName());
  const bool ok = Install(compiler.GetNumFunctions(), fileName,
                          [&](int i, u32* nameId, int* nParams, const int** code, int* nWords) {
                            const IntermediateFunction* f = compiler.GetFunction(i);
                            *nameId = Halvoran::Crc32(f->GetName()).Value();
                            *nParams = f->GetNumParams();
                            *code = f->GetCode();
                            *nWords = f->GetNumWords();
                          });
  if (!ok) OSReport("DScriptMgr::LoadScript - Error, '%s': %s\n", fileName, sLastLoadError.message);
  return ok ? 1 : 0;
}

void DScriptMgr::UnloadScript(const char* fileName, int funcsOnly) {
  VM::FlushVars(Halvoran::Crc32(fileName ? fileName : "").Value(), funcsOnly);
}
