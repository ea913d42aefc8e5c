// The live mission: its life from loading to the per-frame script update,
// its script table and sub-tables, and the end of its run.
#include "game/worldqueries.h"
#include "game/mission.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ai/aispatialmgr.h"
#include "character/personsimmgr.h"
#include "character/skelanimcache.h"
#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "game/gamestate.h"
#include "game/mission_calls.h"
#include "game/persistencemgr.h"
#include "host/os.h"
#include "player/cameracost.h"
#include "script/dscriptmgr.h"
#include "sound/soundmgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"

namespace MissionCalls {

// Moves a mission along as a state machine: Update acts on the current state, while Start, Finish
// and the file callbacks change the fields it reads. QueueFiles marks the scripts it queued and
// ScriptFileLoaded marks those that came in; the loading step compares the two once the database
// and the city are idle. The checkpoint record serves twice, its index and marker in the loading
// step and its table in Start. Script functions are looked up by name id at each call, and a
// missing one is skipped. Start fills the sub-tables that Finish later walks to end the objects
// listed in them.
VM::VMObject* Function(u32 nameId) {
  if (nameId == 0 || !VM::IsCreated()) return nullptr;
  const VM::VarType* global = VM::GetVar(nameId);
  return global != nullptr ? VM::GetFunction(global) : nullptr;
}

// The result comes back in the slot at base, the same one cleared before the call; -1 asks for no
// result. out is reset before the lookup, so a missing function leaves a default value there and
// not an old one.
void Call(u32 nameId, VM::VarType* out) {
  if (out != nullptr) *out = VM::VarType{};
  VM::VMObject* fn = Function(nameId);
  if (fn == nullptr) return;
  const int base = VM::mnSafeStackIndex;
  VM::mpStack[base] = VM::VarType{};
  VM::Call(fn, base, 0, out != nullptr ? base : -1);
  if (out != nullptr) *out = VM::mpStack[base];
}

// The table is the one argument, placed at base. A null table skips the call, so a caller can pass
// GetTalmyrTable() untested.
void CallWithTable(u32 nameId, VM::VMObject* table) {
  VM::VMObject* fn = Function(nameId);
  if (fn == nullptr || table == nullptr) return;
  const int base = VM::mnSafeStackIndex;
  VM::SetTable(&VM::mpStack[base], table);
  VM::Call(fn, base, 1, -1);
}

// Takes the function object itself, so it is checked with the VM first, and that check needs a VM
// that exists.
void CallObject(VM::VMObject* fn) {
  if (fn == nullptr || !VM::IsCreated() || VM::CheckObject(fn) == nullptr) return;
  VM::Call(fn, VM::mnSafeStackIndex, 0, -1);
}

// The lookup only serves to drop a call to a missing function: what is queued is the name id, with
// one argument at base.
void DelayedCallWithTable(u32 nameId, VM::VMObject* table) {
  if (Function(nameId) == nullptr || table == nullptr) return;
  const int base = VM::mnSafeStackIndex;
  VM::SetTable(&VM::mpStack[base], table);
  DScriptMgr::DelayedCall(nameId, 1, base);
}

// The old function is let go first, so a slot never keeps more than one lock. A null fn just
// empties the slot.
void Hold(VM::VMObject** slot, VM::VMObject* fn) {
  Release(slot);
  if (fn == nullptr) return;
  VM::LockObject(fn);
  *slot = fn;
}

// The unlock is left out when the VM is gone or no longer knows the object. The slot is cleared
// either way, so a second Release does nothing.
void Release(VM::VMObject** slot) {
  if (*slot != nullptr && VM::IsCreated() && VM::CheckObject(*slot) != nullptr) VM::UnlockObject(*slot);
  *slot = nullptr;
}

}  // namespace MissionCalls

namespace {

using worldqueries::CityIdle;

using namespace MissionIds;

// The sub-tables the mission owns, in the order Finish walks them.
constexpr u32 kOwnedTables[] = {kTimers, kTable2, kAi, kReleased, kObjects};

// Finish calls `release` on the entries of kReleased and `destroy` on those of the other four
// tables.
constexpr u32 kDestroy = Halvoran::Crc32("destroy").Value();
constexpr u32 kRelease = Halvoran::Crc32("release").Value();

// Without a person manager there is nothing to wait for, so kPreloading is not held up.
bool PersonsPreloaded() {
  return PersonSimMgr::mpMgr == nullptr || PersonSimMgr::mpMgr->IsPreloadingDone() != 0;
}

// The mission checkpoint record: index, marker override and saved table.
const u8* CheckpointRecord() {
  // A record that is too short counts as none, so callers can read the two leading words and the
  // table (8 + 1024 = 1032 bytes) without a size check of their own.
  PersistenceMgr* store = GameState::GetMissionPersistence();
  u32 size = 0;
  const void* record = store != nullptr ? store->Load(kMissionDescTypeId, &size) : nullptr;
  return record != nullptr && size >= Mission::kCheckpointRecordSize ? static_cast<const u8*>(record) : nullptr;
}

// Copied bytewise because p need not be aligned, then turned from big-endian: the bytes 00 00 01
// 02 give 258.
u32 Word(const u8* p) {
  be_u32 w;
  std::memcpy(&w, p, 4);
  return w.get();
}

}  // namespace

namespace {

// Shared by all missions, so that a file queued by an earlier one carries another serial than the
// current load.
u32 sLoadSerial = 0;

// The name of file i of the list, terminated.
void FileName(const MissionDesc* desc, int i, char (&name)[65]) {
  // A name of the full 64 characters has no terminator in the descriptor; the 65th byte supplies
  // it.
  std::memcpy(name, desc->file[i].name, 64);
  name[64] = 0;
}

// The length test comes first because name + n - 3 would point before the buffer for a shorter
// name. Case counts: "a.ds" is a script, "a.DS" is not.
bool IsScript(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 3 && std::strcmp(name + n - 3, ".ds") == 0;
}

}  // namespace

Mission::Mission(u32 id) : mnId(id) {
  mpDesc = DescMgr::mpMgr != nullptr ? static_cast<const MissionDesc*>(DescMgr::FindID(static_cast<int>(id), kTypeId))
                                     : nullptr;
  if (mpDesc == nullptr) OSReport("Mission: no \"mission\" descriptor %08X; the mission is refused\n", id);
}

Mission::~Mission() {
  // The unload function has to run before the mission's scripts are unloaded further down.
  if (mpDesc != nullptr) MissionCalls::Call(mpDesc->unload.get());
  if (mpDesc != nullptr) {
    if (CityMgr* city = CityMgrPub_GetCityMgr()) {
      const int count = mpDesc->lockobjectCount.get();
      // 100 is the size of both the descriptor's array and ids; a count outside 1 to 100 removes
      // nothing.
      if (count > 0 && count <= 100) {
        u32 ids[100];
        for (int i = 0; i < count; ++i) ids[i] = mpDesc->lockobject[i].get();
        city->RemovePermanentObjects(count, ids);
      }
    }
  }
  if (mpSpecialSceneObject != nullptr) mpSpecialSceneObject->Release();
  mpSpecialSceneObject = nullptr;
  MissionCalls::Release(&mpSpecialSceneCallback);
  // Its files were loaded into the group of its id, and only a mission with a
  // descriptor loaded any. A refused one (an id no descriptor has, such as a
  // saved game's 0) owns no group: group 0 would be every loaded file, and
  // the game's own descriptors with it.
  if (mpDesc != nullptr) {
    if (DescMgr::mpMgr != nullptr) DescMgr::Flush(static_cast<int>(mnId));
    DB_Flush(static_cast<int>(mnId));
  }
  if (mpDesc != nullptr && DScriptMgr::IsCreated()) {
    const int files = mpDesc->fileCount.get();
    for (int i = 0; i < files && i < 16; ++i) {
      char name[65];
      FileName(mpDesc, i, name);
      if (name[0] != 0) DScriptMgr::UnloadScript(name, 0);
    }
  }
}

bool Mission::IsTalmyrType(int typeId) { return typeId == kTypeId || TalmyrObject::IsTalmyrType(typeId); }

VM::VMObject* Mission::GetTalmyrClass() { return Mission_ClassTable(); }

// Null means either that the mission has no script table or that the key is not set in it; callers
// take both as nothing to do.
VM::VMObject* Mission::SubTable(u32 key) {
  VM::VMObject* table = GetTalmyrTable();
  if (table == nullptr) return nullptr;
  VM::VarType* v = VM::GetTableVar(table, key);
  return v != nullptr ? VM::GetTable(v) : nullptr;
}

void Mission::Start() {
  const u8* record = CheckpointRecord();
  VM::VMObject* table = GetTalmyrTable();
  if (table != nullptr) {
    // New tables replace those of an earlier run, so nothing listed there carries over; only
    // `save` is filled from the checkpoint record.
    for (u32 key : kOwnedTables) {
      VM::VarType v;
      VM::VMObject* sub = VM::NewTable(nullptr);
      if (sub != nullptr) VM::SetTable(&v, sub);
      VM::SetTableVar(table, key, &v);
    }
    // The + 8 steps over the checkpoint index and the marker override, 4 bytes each. Without a
    // record the run begins with an empty table.
    VM::VMObject* save = record != nullptr
                             ? DScriptMgr::LoadTable(reinterpret_cast<const char*>(record + 8), kSavedTableBytes)
                             : VM::NewTable(nullptr);
    VM::VarType v;
    if (save != nullptr) VM::SetTable(&v, save);
    VM::SetTableVar(table, kSave, &v);
  }
  // Requests left over from an earlier run would otherwise be acted on in this one.
  mbFinishRequest = mbFailRequest = mbCheckpointSaveRequest = mbCheckpointJustSet = 0;
  // The startup function is not called here; the next Update queues it.
  mnState = kStarting;
}

void Mission::Finish() {
  // The entries are gathered (and held) first: a destroy method may change
  // the table it is listed in (an NPC that goes leaves the ai table).
  using Entry = std::pair<VM::VMObject*, u32>;  // object table, method
  std::vector<Entry> objects;
  for (u32 key : kOwnedTables) {
    VM::VMObject* sub = SubTable(key);
    if (sub == nullptr) continue;
    struct Gather {
      std::vector<Entry>* out;
      u32 method;
    } gather{&objects, key == kReleased ? kRelease : kDestroy};
    VM::TableCall(
        sub,
        [](int, VM::VarType* value, void* ctx) {
          auto* g = static_cast<Gather*>(ctx);
          if (!TalmyrObject::IsCreated(value)) return;
          VM::VMObject* object = VM::GetTable(value);
          // The lock keeps the object alive until its turn in the second loop, where UnlockObject
          // matches it once per entry.
          VM::LockObject(object);
          g->out->emplace_back(object, g->method);
        },
        &gather);
  }
  for (const Entry& e : objects) {
    VM::VarType value;
    VM::SetTable(&value, e.first);
    // Asked again because an earlier entry's method may have ended this object. One listed in two
    // tables is gathered twice, and if the first call ends it the second is skipped, though its
    // lock is still let go.
    VM::VarType* method = TalmyrObject::IsCreated(&value) ? VM::GetTableVar(e.first, e.second) : nullptr;
    if (VM::VMObject* fn = method != nullptr ? VM::GetFunction(method) : nullptr) {
      const int base = VM::mnSafeStackIndex;
      VM::SetTable(&VM::mpStack[base], e.first);
      VM::Call(fn, base, 1, -1);
    }
    VM::UnlockObject(e.first);
  }
  DScriptMgr::Flush();
  // Runs after the objects' methods, so the cleanup function sees the mission's table as they left
  // it.
  if (mpDesc != nullptr) MissionCalls::CallWithTable(mpDesc->cleanup.get(), GetTalmyrTable());
  if (AiSpatialMgr::spAiSpatialMgr != nullptr) AiSpatialMgr::AiCreateRequestPurgeMission(this);
  // Update has no case for kLoaded, so from here it only stores the frame time until the state
  // changes again.
  mnState = kLoaded;
}

// Writing nil takes the entry out; the key is looked up first so that nothing is written for an
// NPC that is not listed.
void Mission::ClrAiTable(u32 key) {
  VM::VMObject* ai = SubTable(kAi);
  if (ai == nullptr) return;
  VM::VarType nil;
  if (VM::GetTableVar(ai, key) != nullptr) VM::SetTableVar(ai, key, &nil);
}

// An entry already under that key is replaced.
void Mission::AddAiTable(u32 key, VM::VMObject* npcTable) {
  VM::VMObject* ai = SubTable(kAi);
  if (ai == nullptr || npcTable == nullptr) return;
  VM::VarType v;
  VM::SetTable(&v, npcTable);
  VM::SetTableVar(ai, key, &v);
}

u32 Mission::GetLoadingScreenTop() const { return mpDesc != nullptr ? mpDesc->loadtopscreen.get() : 0; }
u32 Mission::GetLoadingScreenBottom() const { return mpDesc != nullptr ? mpDesc->loadbottomscreen.get() : 0; }
// The mission's id is the CRC of its name, so appending to it gives the key without needing the
// name: for a mission called "m1" the result equals the CRC of "m1_loadtitle".
u32 Mission::GetLoadingScreenTitle() const {
  return Halvoran::Crc32::Append(Halvoran::Crc32::FromValue(mnId), "_loadtitle").Value();
}
u32 Mission::GetLoadingScreenText() const {
  return Halvoran::Crc32::Append(Halvoran::Crc32::FromValue(mnId), "_loadtext").Value();
}


void Mission::QueueFiles() {
  if (mpDesc == nullptr) return;
  // Kept to 24 bits so that serial and file index together fit a 32-bit pointer. It is set before
  // any file is queued, since the callback compares against it.
  mnLoadSerial = ++sLoadSerial & 0xFFFFFF;
  // The descriptor has room for 16 files; a larger count is cut, and a negative one queues
  // nothing.
  const int count = std::min(mpDesc->fileCount.get(), 16);
  for (int i = 0; i < count; ++i) {
    char name[65];
    FileName(mpDesc, i, name);
    if (name[0] == 0) continue;
    if (!IsScript(name)) {
      DB_QFile(static_cast<int>(mnId), name, nullptr, nullptr);
      continue;
    }
    // Serial 5 and file 3 make 0x503; the callback gets 5 back with >> 8 and 3 with & 0xFF.
    const uintptr_t token = (uintptr_t{mnLoadSerial} << 8) | static_cast<uintptr_t>(i);
    if (DB_QFile(static_cast<int>(mnId), name, ScriptLoadedCB, reinterpret_cast<void*>(token)) != 0) {
      // Only a script that was really queued gets its bit. One that could not be is refused at
      // once and is not reported again as missing.
      mvScriptsQueued |= 1u << i;
    } else {
      Refuse(name);
    }
  }
}

// The mission may be gone (or replaced) by the time a file comes in: the
// token names the load it belongs to.
void Mission::ScriptLoadedCB(Database*, void* data, u32 size, void* user) {
  const auto token = reinterpret_cast<uintptr_t>(user);
  Mission* m = MissionMgr::GetCurrentMission();
  if (m == nullptr || m->mnLoadSerial != (token >> 8)) {
    // The buffer is the callback's to free, even when nobody wants the file any more.
    if (data != nullptr) Mem_Free(data);
    return;
  }
  m->ScriptFileLoaded(static_cast<int>(token & 0xFF), data, size);
}

void Mission::ScriptFileLoaded(int index, void* data, u32 size) {
  char name[65];
  FileName(mpDesc, index, name);
  // Set even if the install fails below, so that CheckScriptsArrived does not report the same file
  // as unread.
  mvScriptsIn |= 1u << index;
  const bool installed = data != nullptr && DScriptMgr::IsCreated() &&
                         DScriptMgr::LoadScript(static_cast<const char*>(data), static_cast<int>(size), name) != 0;
  if (data != nullptr) Mem_Free(data);
  if (installed) return;
  const CompileError& error = DScriptMgr::GetLastLoadError();
  OSReport("Mission: the script %s of mission %08X does not compile (line %d: %s)\n", name, mnId, error.line,
           error.message);
  Refuse(name);
}

void Mission::CheckScriptsArrived() {
  // With files 0 and 2 queued (binary 101) and only file 0 in (001), 100 is left and file 2 is
  // refused. This holds only once the database is idle; earlier, a file still on its way would
  // count as missing.
  const u32 missing = mvScriptsQueued & ~mvScriptsIn;
  for (int i = 0; i < 16; ++i) {
    if ((missing & (1u << i)) == 0) continue;
    char name[65];
    FileName(mpDesc, i, name);
    OSReport("Mission: the script %s of mission %08X could not be read\n", name, mnId);
    Refuse(name);
  }
  // A refused mission stays in kLoading and comes through here on each update; marking the files
  // as in keeps the report from repeating.
  mvScriptsIn |= missing;
}

void Mission::Refuse(const char* file) {
  OSReport("Mission: mission %08X is refused because of %s\n", mnId, file);
  // The first refused file is the one kept. A non-empty name is also what makes IsRefused true.
  if (mazRefusedFile[0] == 0) std::snprintf(mazRefusedFile, sizeof mazRefusedFile, "%s", file);
}

void Mission::Update(float dt) {
  mfFrameTime = dt;
  switch (mnState) {
    case kLoading:
      if (DB_Pending() != 0 || !CityIdle()) return;
      CheckScriptsArrived();
      // A refused mission stays here: the world root takes it back to the menu.
      if (IsRefused()) return;
      SkelAnimCache::CollectAnim();
      if (const u8* record = CheckpointRecord()) {
        mnCheckpoint = static_cast<s32>(Word(record));
        mnMarkerOverride = Word(record + 4);
      } else {
        mnCheckpoint = 0;
        mnMarkerOverride = 0;
      }
      // mpDesc cannot be null here, because a mission without a descriptor counts as refused and
      // returned above.
      MissionCalls::Call(mpDesc->preload.get());
      mnState = kPreloading;
      return;
    case kPreloading:
      // The preload function may have queued more work, so the database and the city are waited
      // for a second time.
      if (PersonsPreloaded() && DB_Pending() == 0 && CityIdle()) mnState = kLoaded;
      return;
    case kStarting:
      MissionCalls::DelayedCallWithTable(mpDesc->startup.get(), GetTalmyrTable());
      mnState = kRunning;
      return;
    case kRunning: {
      MissionCalls::CallWithTable(mpDesc->update.get(), GetTalmyrTable());
      // Called by hand because its argument is the rail camera zone and not the mission's table.
      // The cost scope ends with this block, so it covers the camera function alone.
      if (VM::VMObject* fn = MissionCalls::Function(mpDesc->camupdate.get())) {
        const CameraCost::Scope cost;
        const int base = VM::mnSafeStackIndex;
        VM::SetUserdata(&VM::mpStack[base], mnRailCamZone);
        VM::Call(fn, base, 1, -1);
      }
      return;
    }
    case kPreStartup: {
      // The sound manager lives from start-up on; without one (a test) the
      // voice-over root has nowhere to go.
      Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated();
      if (sound != nullptr) sound->SetVoiceOverRoot(mpDesc->citypath);
      // A mission without this function does not wait and goes on to kStarting in the same update.
      if (MissionCalls::Function(mpDesc->prestartupdone.get()) != nullptr) {
        VM::VarType done;
        MissionCalls::Call(mpDesc->prestartupdone.get(), &done);
        // Only false and nil mean not yet, and the function is asked again next update. Any other
        // value agrees, even the number 0.
        const bool yes = done.type == VM::TYPE_BOOLEAN ? done.value != 0 : done.type != VM::TYPE_NIL;
        if (!yes) return;
      }
      mnState = kStarting;
      return;
    }
    case kSpecialScene:
      UpdateSpecialScene();
      return;
    default:
      return;
  }
}
