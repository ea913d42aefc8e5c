// The world database's script functions over any arguments, and its entries
// under any sequence of events: the input is a sequence of steps, each an
// aidb_/aidbentry_ call with up to six arguments of any type (nil, Booleans,
// numbers, made-up userdata words, the handles of live and of returned
// entries, position tables), a trigger of any bits entering or leaving the
// NPC's listener, a report merged, a marker switched, deleted or made again,
// or an update of any frame time. The NPC has no body; a hotspot and a
// marker without a container stand for the hotspots and markers. At
// the end the database is cleared and every handle the calls kept is
// unlocked, so that the pool must be whole again.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/aiclassdesc.h"
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "ai/aiworlddbentrycomponent.h"
#include "ai/aiworlddbscript.h"
#include "ai/hotspotcomponent.h"
#include "core/crc32.h"
#include "fuzz/bytereader.h"
#include "core/snipheap.h"
#include "physics/triggercomponent.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace {

const char* const kFunctions[] = {
    "aidb_find_player", "aidb_find_person", "aidb_find_person_threat", "aidb_find_person_light",
    "aidb_find_hotspot", "aidb_find_explosion", "aidb_find_grenade", "aidb_find_worlddbentry",
    "aidb_inform_all",
    "aidbentry_lock", "aidbentry_unlock", "aidbentry_awareness_global", "aidbentry_awareness_vision",
    "aidbentry_awareness_threat", "aidbentry_awareness_light", "aidbentry_range", "aidbentry_position",
    "aidbentry_speed", "aidbentry_object", "aidbentry_tstobj", "aidbentry_isinavoid", "aidbentry_createhotspot",
    "aidbentry_createperson"};
constexpr int kNumFunctions = sizeof kFunctions / sizeof kFunctions[0];

const u32 kFactions[] = {AiWorldDbScript::kFactionEnemy, AiWorldDbScript::kFactionFriend,
                         AiWorldDbScript::kFactionNeutral, AiWorldDbScript::kFactionAny};

using Reader = FuzzBytes;

// Every handle a script was handed: live or gone.
std::vector<u32> sHandles;

void Argument(Reader& in, VM::VarType* slot) {
  VM::VarType v;
  switch (in.Byte() % 7) {
    case 0:
      VM::SetNil(&v);
      break;
    case 1:
      VM::SetBool(&v, in.Byte() & 1);
      break;
    case 2:
      VM::SetNumber(&v, in.Float());
      break;
    case 3:
      VM::SetUserdata(&v, in.Word());
      break;
    case 4:
      VM::SetUserdata(&v, kFactions[in.Byte() % 4]);
      break;
    case 5:
      VM::SetUserdata(&v, sHandles.empty() ? 0u : sHandles[in.Byte() % sHandles.size()]);
      break;
    default: {
      VM::VMObject* t = VM::NewTable(nullptr);
      if (t == nullptr) break;
      for (const char* key : {"x", "y", "z"}) {
        VM::VarType n;
        VM::SetNumber(&n, in.Float());
        VM::SetTableVar(t, Halvoran::Crc32(key).Value(), &n);
      }
      VM::SetTable(&v, t);
      break;
    }
  }
  *slot = v;
}

// The entries the database holds now, as handles.
void NoteHandles(const AiWorldDb& db) {
  for (const AiWorldDbEntry* e = db.Head(); e != nullptr; e = e->mNext.get()) sHandles.push_back(e->ScriptWord());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DScriptMgr::Create();
  AiWorldDbEntry::MemPoolCreate();
  AiWorldDbScript::SetupScriptFunctions();
  AiWorldDbEntryScript::SetupScriptFunctions();
  AiClassDesc cls{};
  cls.range = 20.0f;
  cls.hfov = 0.5f;
  AiNpc* npc = new AiNpc(0);
  npc->mVars.mpClassDesc = &cls;
  HotspotComponentParams params{};
  params.influence = 10.0f;
  params.rangemax = 30.0f;
  params.heightmax = 5.0f;
  params.heightmin = -5.0f;
  params.angleleft = -1.0f;
  params.angleright = -1.0f;
  HotspotComponent* hotspot = new HotspotComponent(0, nullptr, &params);
  hotspot->mnActive = 1;
  AiWorldDbEntryComponentParams markerParams{};
  AiWorldDbEntryComponent* marker = new AiWorldDbEntryComponent(0, nullptr, &markerParams);
  TriggerComponent* trigger = new TriggerComponent(0, nullptr, nullptr);
  sHandles.clear();
  std::vector<u32> held;  // handles the created entries came back with (each holds a lock)

  Reader in{data, size};
  for (int step = 0; step < 300 && in.More(); ++step) {
    const uint8_t pick = in.Byte();
    if (pick >= 0xEC && pick < 0xF0) {
      if ((pick & 1) != 0) {  // the marker goes (its entries must not follow it) and a new one comes
        delete marker;
        marker = new AiWorldDbEntryComponent(0, nullptr, &markerParams);
      }
      marker->mnOn = (pick & 2) != 0 ? 1u : 0u;
      continue;
    }
    if (pick >= 0xF0) {
      switch (pick & 3) {
        case 0:  // a trigger of any bits enters (the user pointer: the hotspot or none)
          trigger->mvActiveFilter = in.Word() & ~1u;  // no person bit: persons need bodies
          trigger->mvPos = {in.Float(), in.Float(), in.Float()};
          trigger->mpUser = (in.Byte() & 1) != 0 ? hotspot : nullptr;
          AiWorldDb::ListenWorldDBEnter(trigger, &npc->mWorldDb);
          NoteHandles(npc->mWorldDb);
          break;
        case 1:
          AiWorldDb::ListenWorldDBExit(trigger, &npc->mWorldDb);
          break;
        case 2: {  // a report of a kind of any awareness
          const s8 kind = static_cast<s8>(in.Byte() % 9);
          AiWorldDbEntry* report =
              kind == AiWorldDbEntry::kHotspot ? AiWorldDbEntry::Create(kind, in.Float(), hotspot, hotspot)
              : kind == AiWorldDbEntry::kWorldDbEntryComponent
                  ? AiWorldDbEntry::Create(kind, in.Float(), marker, marker)
                  : AiWorldDbEntry::Create(kind, in.Float(), reinterpret_cast<void*>(uintptr_t{in.Byte()}),
                                           static_cast<void*>(nullptr));
          if (report == nullptr) break;
          report->Lock();
          for (float& a : report->mafAwareness) a = in.Float();
          npc->mWorldDb.DBEntryAddExternal(report);
          report->UnLock();
          NoteHandles(npc->mWorldDb);
          break;
        }
        default:
          npc->mVars.mfDeltaTime = in.Float();
          npc->mWorldDb.Update();
          break;
      }
      continue;
    }
    const int nArgs = in.Byte() % 7;
    const int base = VM::mnSafeStackIndex;
    for (int i = 0; i < nArgs; ++i) Argument(in, &VM::mpStack[base + i]);
    VM::mpStack[base + 6] = VM::VarType{};
    AiNpc::spAiNpc = npc;
    VM::Call(Halvoran::Crc32(kFunctions[pick % kNumFunctions]).Value(), base, nArgs, base + 6);
    AiNpc::spAiNpc = nullptr;
    const VM::VarType result = VM::mpStack[base + 6];
    if (result.type == VM::TYPE_USERDATA && AiWorldDbEntry::FromScript(&result) != nullptr) {
      sHandles.push_back(result.value);
      const u32 fn = pick % kNumFunctions;
      if (fn >= static_cast<u32>(kNumFunctions - 2)) held.push_back(result.value);
    }
    VM::CollectGarbage();
  }

  npc->mWorldDb.Clear();
  for (const u32 h : held) {
    VM::VarType v;
    VM::SetUserdata(&v, h);
    if (AiWorldDbEntry* e = AiWorldDbEntry::FromScript(&v)) e->UnLock();
  }
  // Locks taken by aidbentry_lock and never given back keep their records:
  // the pool holds nothing else.
  delete trigger;
  delete marker;
  delete hotspot;
  delete npc;
  AiNpc::DestroyTalmyrClass();
  AiWorldDbEntry::MemPoolDestroy();
  DScriptMgr::Destroy();
  return 0;
}
