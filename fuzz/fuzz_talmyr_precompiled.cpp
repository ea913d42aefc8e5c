// The precompiled script loader over any bytes after the magic word. A file
// that passes is installed, and each of its functions that surely ends (no
// call, no backward jump) runs once: code that passed the check must not
// crash the machine.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "host/bigendian.h"
#include "script/dscriptmgr.h"
#include "script/precompiled.h"

namespace {

// The globals that hold script functions (the fuzzed file's).
struct Functions {
  std::vector<u32> ids;
};

void CollectFunction(int key, VM::VarType* value, void* ctx) {
  const VM::VMObject* fn = VM::GetFunction(value);
  if (fn != nullptr && VM::GetFunctionData(fn)->native == nullptr)
    static_cast<Functions*>(ctx)->ids.push_back(static_cast<u32>(key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<char> file(size + 4);
  const u32 magic = host::ToBig(kPrecompiledMagic);
  std::memcpy(file.data(), &magic, 4);
  if (size > 0) std::memcpy(file.data() + 4, data, size);

  Mem_InitCoreHeaps();
  DScriptMgr::Create();
  if (DScriptMgr::LoadScript(file.data(), static_cast<int>(file.size()), "fuzz.dsc")) {
    // A backward jump may loop for ever, and calls may recurse without end.
    Functions functions;
    VM::VarCall(CollectFunction, &functions);
    for (u32 id : functions.ids) {
      // A function run before may have stored something else in this global.
      const VM::VMObject* fn = VM::GetFunction(VM::GetVar(id));
      if (fn == nullptr) continue;
      const VM::FunctionData* f = VM::GetFunctionData(fn);
      bool loops = false;
      for (int pc = 0; pc < f->nWords && !loops;) {
        const int op = VM::Op(f->code[pc]);
        const int target = op == VM::OP_JUMP ? VM::FieldA24(f->code[pc])
                           : (op == VM::OP_JUMPIFTRUE || op == VM::OP_JUMPIFFALSE) ? VM::FieldB16(f->code[pc])
                                                                                    : pc + 1;
        loops = target <= pc || op == VM::OP_CALL;
        const int words = VM::InstructionWords(f->code, f->nWords, pc);
        pc += words > 0 ? words : 1;
      }
      if (!loops) DScriptMgr::Call(id, 0, -1);
    }
  }
  DScriptMgr::Destroy();
  return 0;
}
