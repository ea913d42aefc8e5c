// talmyr FILE FUNCTION [--repeat N] [--precompile OUT]
//
// Loads a script file (source text or precompiled) as the game does, calls
// FUNCTION with no arguments N times, one frame each (after each call but the
// last the frame's garbage collection and script manager update run, with a
// frame time of 1/60 s), and prints the last result on one line: a Number as
// printf "%g", a String as its characters, a Boolean as true or false, Nil as
// nil, other types by their type name. A file that does not compile is
// reported as FILE:LINE: message, with exit status 1. A script error while it
// runs is reported the same way on standard error; the calls stop there, the
// result of the call that returned is printed all the same (the language runs
// past many errors), and the exit status is 1.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "host/cmdline/commandline.h"
#include "host/os.h"
#include "script/compiler.h"
#include "script/dscriptmgr.h"
#include "script/precompiled.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kResultSlot = 0;

// Plain C reads: a folder or an unreadable file is a failed read, never an
// exception.
bool ReadFile(const std::string& path, std::vector<char>* out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) out->insert(out->end(), chunk, chunk + got);
  const bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

void PrintValue(const VM::VarType& v) {
  switch (v.type) {
    case VM::TYPE_NIL:
      std::printf("nil\n");
      break;
    case VM::TYPE_BOOLEAN:
      std::printf("%s\n", v.value ? "true" : "false");
      break;
    case VM::TYPE_NUMBER:
      std::printf("%g\n", static_cast<double>(v.GetNumber()));
      break;
    case VM::TYPE_STRING: {
      const char* text = VM::GetString(&v);
      std::printf("%s\n", text ? text : "");
      break;
    }
    default:
      std::printf("%s\n", VM::TypeName(v.type));
      break;
  }
}

bool WritePrecompiled(const std::vector<char>& text, const std::string& path) {
  TalmyrCompiler compiler;
  if (!compiler.Compile(text.data(), static_cast<int>(text.size()))) return false;
  std::vector<PrecompiledFunction> functions;
  for (int i = 0; i < compiler.GetNumFunctions(); ++i) {
    const IntermediateFunction* f = compiler.GetFunction(i);
    functions.push_back({Halvoran::Crc32(f->GetName()).Value(), f->GetNumParams(), f->GetCode(), f->GetNumWords()});
  }
  const int count = static_cast<int>(functions.size());
  const u32 size = Precompiled_Write(functions.data(), count, nullptr, 0);
  std::string image(size, '\0');
  if (size == 0 || Precompiled_Write(functions.data(), count, image.data(), size) != size) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();  // a full disc shows when the buffer is written out
  return !out.fail();
}

}  // namespace

int main(int argc, char** argv) {
  host::CommandLine cli{"Compiles a Talmyr script and runs one of its functions.", "talmyr"};
  std::string path;
  std::string function;
  unsigned repeat = 1;
  std::string precompile;
  cli.AddOption("FILE", path, "The script: Talmyr source text, or a precompiled file").Required();
  cli.AddOption("FUNCTION", function, "The function to call, with no arguments").Required();
  cli.AddOption("--repeat", repeat, "Call it N times, one frame each").TypeName("N").Range(1u, 0xFFFFFFFFu);
  cli.AddOption("--precompile", precompile, "Also write the compiled source as a precompiled file OUT")
      .TypeName("OUT");
  if (const auto status = cli.Parse(argc, argv)) return *status;

  std::vector<char> text;
  if (!ReadFile(path, &text) || text.size() > 0x7FFFFFFF) {
    std::fprintf(stderr, "talmyr: cannot read %s\n", path.c_str());
    return 1;
  }

  // The heaps announce themselves in the log; a tool has no use for that line.
  host::SetLogFile("/dev/null");
  Mem_InitCoreHeaps();
  host::SetLogFile(nullptr);
  Mem_SetHeap(Mem_GetCore2Heap());  // the larger heap: a script file can be long
  DScriptMgr::Create();
  if (!DScriptMgr::IsCreated()) {
    std::fprintf(stderr, "talmyr: the script machine could not start\n");
    return 1;
  }

  // A file that does not load is reported by the loader, with its file and line.
  if (!DScriptMgr::LoadScript(text.data(), static_cast<int>(text.size()), path.c_str())) return 1;
  if (!precompile.empty() && !WritePrecompiled(text, precompile)) {
    std::fprintf(stderr, "talmyr: cannot write %s\n", precompile.c_str());
    return 1;
  }

  const u32 id = Halvoran::Crc32(function.c_str()).Value();
  const VM::VarType* global = VM::GetVar(id);
  if (global == nullptr || VM::GetFunction(global) == nullptr) {
    std::fprintf(stderr, "talmyr: %s defines no function %s\n", path.c_str(), function.c_str());
    return 1;
  }
  const int errorsAtStart = VM::GetErrorCount();
  for (unsigned i = 0; i < repeat; ++i) {
    VM::maFullStack[kResultSlot] = VM::VarType{};
    DScriptMgr::Call(id, 0, kResultSlot);
    // A script error (of the call or of a timer it set) is already in the
    // log, standard error, with its file and line.
    if (VM::GetErrorCount() != errorsAtStart) break;
    if (i + 1 < repeat) {
      VM::CollectGarbage();
      DScriptMgr::Update(kFrameTime);
      // The frame's result slot still holds this call's result.
      if (VM::GetErrorCount() != errorsAtStart) break;
    }
  }
  PrintValue(VM::maFullStack[kResultSlot]);
  const bool failed = VM::GetErrorCount() != errorsAtStart;
  DScriptMgr::Destroy();
  return failed ? 1 : 0;
}
