// The Talmyr compiler over any text, loaded as the game loads a script file;
// the functions it installs are not run (a script may loop for ever).
#include <cstdint>

#include "core/snipheap.h"
#include "script/dscriptmgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Mem_InitCoreHeaps();
  DScriptMgr::Create();
  // Source text only: an input that happens to begin with the precompiled
  // magic is the other target's work.
  DScriptMgr::LoadScript(reinterpret_cast<const char*>(data), static_cast<int>(size), "fuzz.ds");
  DScriptMgr::Destroy();
  return 0;
}
