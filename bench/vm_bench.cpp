// The Talmyr interpreter on hand-assembled loops, shaped as the compiler emits
// them: a numeric for loop whose body does arithmetic, table fields, script
// calls, native calls or string work.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace {

using Words = std::vector<s32>;

s32 Id(const char* name) { return static_cast<s32>(Halvoran::Crc32(name).Value()); }

void Number(Words& w, int slot, float f) {
  w.push_back(VM::MakeA24(VM::OP_LOADNUMBER, slot));
  w.push_back(std::bit_cast<s32>(f));
}

// for i = 1, n do <body> end; return R[4]. Slots 0 to 3 belong to the loop;
// the body may use slot 4 upward.
Words ForLoop(int n, const std::function<void(Words&)>& body, const std::function<void(Words&)>& prologue = {}) {
  Words w;
  Number(w, 0, 1);
  Number(w, 1, static_cast<float>(n));
  Number(w, 2, 1);
  if (prologue) prologue(w);
  const int top = static_cast<int>(w.size());
  w.push_back(VM::MakeABC(VM::OP_GT, 0, 1, 3));
  const int exitJump = static_cast<int>(w.size());
  w.push_back(0);
  body(w);
  w.push_back(VM::MakeABC(VM::OP_ADD, 0, 2, 0));
  w.push_back(VM::MakeA24(VM::OP_JUMP, top));
  w[static_cast<size_t>(exitJump)] = VM::MakeAB16(VM::OP_JUMPIFTRUE, 3, static_cast<int>(w.size()));
  w.push_back(VM::MakeA24(VM::OP_RETURNVALUE, 4));
  return w;
}

void RunLoop(benchmark::State& state, const Words& code) {
  Mem_InitCoreHeaps();
  VM::Create();
  VM::VMObject* fn = VM::NewFunction(1, 0, code.data(), static_cast<int>(code.size()), 0);
  VM::LockObject(fn);
  for (auto _ : state) {
    VM::Call(fn, 0, 0, 200);
    VM::CollectGarbage();  // once a "frame", as the game does
    benchmark::DoNotOptimize(VM::maFullStack[200]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  VM::Destroy();
}

void BM_VmArithmeticLoop(benchmark::State& state) {
  // sum = sum + i * 2
  const Words code = ForLoop(
      static_cast<int>(state.range(0)),
      [](Words& w) {
        w.push_back(VM::MakeABC(VM::OP_MUL, 0, 5, 6));
        w.push_back(VM::MakeABC(VM::OP_ADD, 4, 6, 4));
      },
      [](Words& w) {
        Number(w, 4, 0);
        Number(w, 5, 2);
      });
  RunLoop(state, code);
}
BENCHMARK(BM_VmArithmeticLoop)->Arg(1000);

void BM_VmTableFieldLoop(benchmark::State& state) {
  // t.count = t.count + i (t made before the loop)
  const Words code = ForLoop(
      static_cast<int>(state.range(0)),
      [](Words& w) {
        w.push_back(VM::MakeAB16(VM::OP_GETFIELD, 5, 6));
        w.push_back(Id("count"));
        w.push_back(VM::MakeABC(VM::OP_ADD, 6, 0, 4));
        w.push_back(VM::MakeAB16(VM::OP_SETFIELD, 5, 4));
        w.push_back(Id("count"));
      },
      [](Words& w) {
        w.push_back(VM::MakeA24(VM::OP_NEWTABLE, 5));
        Number(w, 4, 0);
        w.push_back(VM::MakeAB16(VM::OP_SETFIELD, 5, 4));
        w.push_back(Id("count"));
      });
  RunLoop(state, code);
}
BENCHMARK(BM_VmTableFieldLoop)->Arg(1000);

void BM_VmScriptCallLoop(benchmark::State& state) {
  // sum = add(sum, i), add(a, b) returning a + b
  Mem_InitCoreHeaps();
  VM::Create();
  const s32 add[] = {VM::MakeABC(VM::OP_ADD, 0, 1, 2), VM::MakeA24(VM::OP_RETURNVALUE, 2)};
  VM::SetVarFunction(static_cast<u32>(Id("add")), VM::NewFunction(static_cast<u32>(Id("add")), 2, add, 2, 0));
  const Words code = ForLoop(
      static_cast<int>(state.range(0)),
      [](Words& w) {
        w.push_back(VM::MakeAB16(VM::OP_MOVE, 4, 8));
        w.push_back(VM::MakeAB16(VM::OP_MOVE, 0, 9));
        w.push_back(VM::MakeA24(VM::OP_GETGLOBAL, 5));
        w.push_back(Id("add"));
        w.push_back(VM::MakeABC(VM::OP_CALL, 5, 8, 2));
        w.push_back(4);
      },
      [](Words& w) { Number(w, 4, 0); });
  RunLoop(state, code);
}
BENCHMARK(BM_VmScriptCallLoop)->Arg(1000);

void DTwice(int nArgs, int retSlot) { VM::ReturnNumber(retSlot, VM::Number(nArgs, 0) * 2); }

void BM_VmNativeCallLoop(benchmark::State& state) {
  // sum = twice(i), twice a native
  Mem_InitCoreHeaps();
  VM::Create();
  DScriptMgr::AddFunction("twice", 1, DTwice, nullptr);
  const Words code = ForLoop(static_cast<int>(state.range(0)), [](Words& w) {
    w.push_back(VM::MakeAB16(VM::OP_MOVE, 0, 8));
    w.push_back(VM::MakeA24(VM::OP_GETGLOBAL, 5));
    w.push_back(Id("twice"));
    w.push_back(VM::MakeABC(VM::OP_CALL, 5, 8, 1));
    w.push_back(4);
  });
  RunLoop(state, code);
}
BENCHMARK(BM_VmNativeCallLoop)->Arg(1000);

void BM_VmStringLoop(benchmark::State& state) {
  // s = "item" .. i: a constant string and a new heap string per pass, all
  // temporaries until the collection after the loop
  const Words code = ForLoop(static_cast<int>(state.range(0)), [](Words& w) {
    w.push_back(VM::MakeA24(VM::OP_LOADSTRING, 5));
    s32 text[2] = {0, 0};
    std::memcpy(text, "item", 4);
    w.push_back(text[0]);
    w.push_back(text[1]);
    w.push_back(VM::MakeABC(VM::OP_CONCAT, 5, 0, 4));
  });
  RunLoop(state, code);
}
BENCHMARK(BM_VmStringLoop)->Arg(1000);

}  // namespace
