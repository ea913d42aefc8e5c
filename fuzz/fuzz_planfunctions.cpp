// The plan-building script functions over any arguments: the input is a
// sequence of calls, each one of the mov_/act_/gen_/macro_ functions (and
// the goal proposals) with up to eight arguments of any type (nil, Booleans,
// numbers, userdata words, a live entry, position and animation tables,
// functions), made while an NPC's goal manager runs; the plan (never run:
// the NPC has no body) and the proposed goal are then cleared and every
// action goes back to the pool.
#include <cstdint>
#include <cstring>

#include "ai/actionbase.h"
#include "ai/aiscriptactions.h"
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "core/crc32.h"
#include "fuzz/bytereader.h"
#include "core/snipheap.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace {

const char* const kFunctions[] = {
    "macro_movetoface", "mov_idle", "mov_interact", "mov_moveto", "mov_movetoflexible", "mov_runawayto",
    "mov_directmoveto", "mov_playanimation", "mov_playanimations", "mov_setpos", "mov_setposbackoff",
    "mov_setposclosest", "mov_setposhome", "mov_setposinteract", "mov_jumpto", "mov_creategoal", "act_attackmelee",
    "act_facefront", "act_throw", "act_creategoal", "gen_face", "gen_ignoreavoidance", "gen_lookaround",
    "gen_reevaluategoals", "gen_restartplan", "gen_setmood", "gen_scriptcall", "gen_playvo", "gen_wait"};
constexpr int kNumFunctions = sizeof kFunctions / sizeof kFunctions[0];

constexpr char kScript[] = "function plan(npc) end\n";

using Reader = FuzzBytes;

void SetNumberField(VM::VMObject* table, const char* key, float value) {
  VM::VarType v;
  VM::SetNumber(&v, value);
  VM::SetTableVar(table, Halvoran::Crc32(key).Value(), &v);
}

// One argument of the type the next byte names.
void Argument(Reader& in, VM::VarType* slot, const AiWorldDbEntry* entry) {
  VM::VarType v;
  switch (in.Byte() % 8) {
    case 0:
      VM::SetNil(&v);
      break;
    case 1:
      VM::SetBool(&v, in.Byte() & 1);
      break;
    case 2:
      VM::SetNumber(&v, std::bit_cast<float>(in.Word()));
      break;
    case 3:
      VM::SetUserdata(&v, in.Word());
      break;
    case 4:
      VM::SetUserdata(&v, entry->ScriptWord());
      break;
    case 5: {  // a position
      VM::VMObject* t = VM::NewTable(nullptr);
      if (t == nullptr) break;
      SetNumberField(t, "x", std::bit_cast<float>(in.Word()));
      SetNumberField(t, "z", std::bit_cast<float>(in.Word()));
      VM::SetTable(&v, t);
      break;
    }
    case 6: {  // animation entries, some of them tables
      VM::VMObject* t = VM::NewTable(nullptr);
      if (t == nullptr) break;
      const int n = in.Byte() % 12;
      for (int i = 0; i < n; ++i) {
        VM::VarType e;
        if (in.Byte() & 1) {
          VM::VMObject* entryTable = VM::NewTable(nullptr);
          if (entryTable == nullptr) break;
          VM::VarType id;
          VM::SetUserdata(&id, in.Word());
          VM::SetTableVar(entryTable, Halvoran::Crc32("animation").Value(), &id);
          SetNumberField(entryTable, "animation_loopcount", std::bit_cast<float>(in.Word()));
          VM::SetTable(&e, entryTable);
        } else {
          VM::SetNumber(&e, static_cast<float>(in.Byte()));
        }
        VM::SetTableVar(t, static_cast<u32>(i + 1), &e);
      }
      VM::SetTable(&v, t);
      break;
    }
    default:
      if (const VM::VarType* fn = VM::GetVar(Halvoran::Crc32("plan").Value())) v = *fn;
      break;
  }
  *slot = v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DScriptMgr::Create();
  DScriptMgr::LoadScript(kScript, static_cast<int>(sizeof kScript - 1), "fuzz.ds");
  AiScriptActions::SetupScriptFunctions();
  ActionMemPool::Initialize();
  AiNpc* npc = new AiNpc(0);
  AiWorldDbEntry::MemPoolCreate();
  const V_t at{1, 0, 1};
  AiWorldDbEntry* entry = AiWorldDbEntry::Create(AiWorldDbEntry::kExplosion, 0.0f, nullptr, &at);
  entry->Lock();
  npc->mGoalMgr.Init(npc, 0, 0);

  Reader in{data, size};
  AiNpc::spAiNpc = npc;
  for (int call = 0; call < 400 && in.More(); ++call) {
    const uint8_t pick = in.Byte();
    if (pick == 0xFF) {  // the mood forced, or no longer
      npc->mnAiFlags ^= AiNpc::kAiMoodForced;
      continue;
    }
    const int nArgs = in.Byte() % 9;
    const int base = VM::mnSafeStackIndex;
    for (int i = 0; i < nArgs; ++i) Argument(in, &VM::mpStack[base + i], entry);
    VM::Call(Halvoran::Crc32(kFunctions[pick % kNumFunctions]).Value(), base, nArgs, -1);
    VM::CollectGarbage();
  }
  AiNpc::spAiNpc = nullptr;

  npc->mGoalMgr.Reset();
  delete npc;
  ActionMemPool::Destroy();
  entry->UnLock();
  AiWorldDbEntry::MemPoolDestroy();
  AiNpc::DestroyTalmyrClass();
  DScriptMgr::Destroy();
  return 0;
}
