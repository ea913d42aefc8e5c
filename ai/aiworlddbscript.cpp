/*
 * Registers the functions through which scripts search an NPC's world database and read its
 * entries. A search walks the running NPC's list, filters it and hands back an entry as a userdata
 * word; the entry functions turn that word back into a record with FromScript, so a word whose
 * record has gone finds nothing. The word itself holds no lock, so a script that keeps a found
 * entry must lock it and later unlock it. Functions that differ by one awareness share a body and
 * get its index from the userdata given at registration.
 */
#include "ai/aiworlddbscript.h"

#include <cstdint>

#include "ai/ainpc.h"
#include "ai/aiscriptargs.h"
#include "ai/aispatialmgr.h"
#include "ai/aiworlddb.h"
#include "ai/aiworlddbentrycomponent.h"
#include "ai/hotspotcomponent.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/reversecrc32mgr.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "script/dscriptmgr.h"
#include "script/talmyrobject.h"
#include "script/vm.h"

using namespace aiscript;

namespace {

constexpr u32 kGroupBits = 0xF8000000u;  // the sides: trigger bits 27 to 31
// Scripts pass no range when they make an entry, so both create functions store this one.
constexpr float kMadeEntryRange = 100.0f;

// The awareness a function reads or tests, from its userdata.
int Variant() { return static_cast<int>(reinterpret_cast<intptr_t>(VM::GetCurrentFunctionUserdata())); }
// Packs a small number into the userdata pointer itself, which Variant unpacks: kThreat travels as
// the pointer value 2. It is not an address and must not be followed.
void* VariantData(int v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

// The side bits a faction name selects from the NPC's applied words; an
// unknown name is reported and matches nothing.
u32 FactionMask(const AiNpc* npc, u32 faction) {
  const u32* words = npc->mWorldDb.manFilter;
  switch (faction) {
    case AiWorldDbScript::kFactionEnemy:
      return words[AiWorldDb::kEnemies] & kGroupBits;
    case AiWorldDbScript::kFactionFriend:
      return words[AiWorldDb::kFriends] & kGroupBits;
    case AiWorldDbScript::kFactionNeutral:
      return words[AiWorldDb::kNeutral] & kGroupBits;
    case AiWorldDbScript::kFactionAny:
      // Takes all five side bits without looking at the NPC's words, so it also accepts sides that
      // none of the three slots selects.
      return kGroupBits;
    default:
      VM::Error(
          "AiWorldDbScript::SetupFactions -> ERROR: Unrecognized Faction put 'enemy', 'friend', 'neutral' or "
          "'any'\n");
      return 0;
  }
}

bool InFaction(const PersonSim* body, u32 mask) {
  // One shared bit is enough. A body without a description belongs to no faction, not even under
  // 'any', and a mask of 0 matches nobody.
  return body->mpDesc != nullptr && (static_cast<u32>(body->mpDesc->triggerGroup) & mask) != 0;
}

// Gives the script the handle without taking a lock for it. Once the last lock of another holder
// goes, the word finds nothing, unless the script has locked the entry meanwhile.
void ReturnEntry(int retSlot, const AiWorldDbEntry* e) {
  if (e != nullptr) {
    VM::ReturnUserdata(retSlot, e->ScriptWord());
  } else {
    VM::ReturnNil(retSlot);
  }
}

// The entry with the highest global awareness among those the test accepts,
// oldest first among equals.
template <class Test>
const AiWorldDbEntry* Best(const AiNpc* npc, Test accept) {
  const AiWorldDbEntry* best = nullptr;
  // Below the awareness range of 0 to 1, so an accepted entry with awareness 0 can still win.
  float bestGlobal = -1.0f;
  for (const AiWorldDbEntry* e = npc->mWorldDb.Head(); e != nullptr; e = e->mNext.get()) {
    if (!accept(*e)) continue;
    // Strictly greater, so the first of two equals stays: with 0.5, 0.8, 0.8 in list order the
    // second entry is returned.
    if (e->mafAwareness[AiWorldDbEntry::kGlobal] > bestGlobal) {
      best = e;
      bestGlobal = e->mafAwareness[AiWorldDbEntry::kGlobal];
    }
  }
  return best;
}

// ---- aidb_ ----

// (faction, vision, global[, threshold of the variant's awareness])
template <bool PlayersOnly, bool SkipDead>
void DFindPerson(int nArgs, int retSlot) {
  // Nil is set first, so the early return below leaves the script a defined result; ReturnEntry
  // replaces it at the end.
  VM::ReturnNil(retSlot);
  const AiNpc* npc = RunningNpc("aidb_find_person");
  if (npc == nullptr) return;
  const u32 mask = FactionMask(npc, Raw(nArgs, 0));
  const float vision = Number(nArgs, 1, 0.0f);
  const float global = Number(nArgs, 2, 0.0f);
  // Variant 0 means no further test, which costs nothing because global awareness has its own
  // argument. Otherwise it is the index of the awareness that the fourth argument limits.
  const int extra = Variant();
  const float extraMin = extra != 0 ? Number(nArgs, 3, 0.0f) : 0.0f;
  ReturnEntry(retSlot, Best(npc, [&](const AiWorldDbEntry& e) {
                if (e.mnKind != AiWorldDbEntry::kPerson) return false;
                const PersonSim* body = e.Person();
                if (body == nullptr || !InFaction(body, mask)) return false;
                // The threat and light searches are registered with SkipDead off, so they can
                // return a dead person.
                if (SkipDead && body->IsDead() != 0) return false;
                if (PlayersOnly && body->mnPlayer <= 0) return false;
                const float* a = e.mafAwareness;
                // Both limits are strict: a limit of 0, also the default, refuses a person whose
                // vision awareness is 0. To find people the NPC does not see, a script has to pass
                // a negative vision limit.
                if (!(a[AiWorldDbEntry::kVision] > vision && a[AiWorldDbEntry::kGlobal] > global)) return false;
                return extra == 0 || a[extra] > extraMin;
              }));
}

void DFindHotspot(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  const AiNpc* npc = RunningNpc("aidb_find_hotspot");
  if (npc == nullptr) return;
  const VM::VMObject* table = VM::Table(nArgs, 0);
  if (table == nullptr) {
    VM::Error("aidb_find_hotspot -> ERROR: 1st argument isn't a position table!\n");
    return;
  }
  V_t at{0, 0, 0};
  DScriptMgr::Table2PosAngle(table, &at, nullptr);
  const float global = Number(nArgs, 1, 0.0f);
  ReturnEntry(retSlot, Best(npc, [&](const AiWorldDbEntry& e) {
                // An entry exactly at the limit passes here, unlike in the person and explosion
                // searches: with 0.5 asked and 0.5 held, a hotspot is accepted and an explosion is
                // not.
                if (e.mnKind != AiWorldDbEntry::kHotspot || e.mafAwareness[AiWorldDbEntry::kGlobal] < global)
                  return false;
                const HotspotComponent* h = e.Hotspot();
                // The area is tested against the position the script passed, not against the NPC's
                // own. Hotspot() gives null for a deleted hotspot, so it has to be tested first.
                return h != nullptr && h->IsActive() != 0 && h->TstArea(&at) != 0;
              }));
}

void DFindExplosion(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  const AiNpc* npc = RunningNpc("aidb_find_explosion");
  if (npc == nullptr) return;
  const float global = Number(nArgs, 0, 0.0f);
  ReturnEntry(retSlot, Best(npc, [&](const AiWorldDbEntry& e) {
                return e.mnKind == AiWorldDbEntry::kExplosion && e.mafAwareness[AiWorldDbEntry::kGlobal] > global;
              }));
}

void DFindGrenade(int, int retSlot) {
  VM::ReturnNil(retSlot);
  const AiNpc* npc = RunningNpc("aidb_find_grenade");
  if (npc == nullptr) return;
  // Has no limit, so a grenade entry whose global awareness has fallen to 0 is still found.
  ReturnEntry(retSlot, Best(npc, [](const AiWorldDbEntry& e) { return e.mnKind == AiWorldDbEntry::kGrenade; }));
}

// (): the nearest marked object whose marker is on (an entry of a trigger
// with the bit "worlddbentrycomponent" whose container carries a marker),
// oldest first among equals.
void DFindWorldDbEntry(int, int retSlot) {
  VM::ReturnNil(retSlot);
  const AiNpc* npc = RunningNpc("aidb_find_worlddbentry");
  if (npc == nullptr) return;
  const AiWorldDbEntry* best = nullptr;
  for (const AiWorldDbEntry* e = npc->mWorldDb.Head(); e != nullptr; e = e->mNext.get()) {
    // Marker() gives null for the other kinds and for a deleted marker, so this one test replaces
    // a check of the kind.
    const AiWorldDbEntryComponent* marker = e->Marker();
    if (marker == nullptr || marker->IsOn() == 0) continue;
    if (best == nullptr || e->mfRange < best->mfRange) best = e;
  }
  ReturnEntry(retSlot, best);
}

// (faction, vision, global, range, entry): every person the NPC perceives
// that matches is told of the entry when an NPC drives it; the count of
// matching persons is returned.
void DInformAll(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  const AiNpc* npc = RunningNpc("aidb_inform_all");
  if (npc == nullptr) return;
  const u32 mask = FactionMask(npc, Raw(nArgs, 0));
  const float vision = Number(nArgs, 1, 0.0f);
  const float global = Number(nArgs, 2, 0.0f);
  const float range = Number(nArgs, 3, 0.0f);
  // A word that finds no entry is not an error here: nobody is told, but the matching persons are
  // still counted and the number returned.
  const AiWorldDbEntry* report = AiWorldDbEntry::FromScript(VM::Arg(nArgs, 4));
  int count = 0;
  for (const AiWorldDbEntry* e = npc->mWorldDb.Head(); e != nullptr; e = e->mNext.get()) {
    if (e->mnKind != AiWorldDbEntry::kPerson) continue;
    // A range of 0 or less means no limit. With 20 given, a person at 20 is kept and one at 25 is
    // skipped.
    if (range > 0.0f && e->mfRange > range) continue;
    const PersonSim* body = e->Person();
    // Players are left out whatever their faction, so they are neither told nor counted.
    if (body == nullptr || !InFaction(body, mask) || body->mnPlayer > 0) continue;
    if (!(e->mafAwareness[AiWorldDbEntry::kVision] > vision && e->mafAwareness[AiWorldDbEntry::kGlobal] > global))
      continue;
    TalmyrObject* owner = body->mpOwner;
    // The type test must come before the cast, since a body's owner may be something other than an
    // NPC. Such a person is not told but still raises the count.
    if (report != nullptr && owner != nullptr && owner->IsTalmyrType(static_cast<int>(AiNpc::kTalmyrTypeId)))
      static_cast<AiNpc*>(owner)->mWorldDb.DBEntryAddExternal(report);
    ++count;
  }
  VM::ReturnNumber(retSlot, static_cast<float>(count));
}

// ---- aidbentry_ ----

AiWorldDbEntry* EntryArg(int nArgs, const char* function) {
  // A missing argument, a wrong type and a word whose record has gone all end as null here, and
  // the script gets the same error for them.
  AiWorldDbEntry* e = AiWorldDbEntry::FromScript(VM::Arg(nArgs, 0));
  if (e == nullptr) VM::Error("%s -> ERROR: 1st argument isn't a world database entry!\n", function);
  return e;
}

void DLock(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  AiWorldDbEntry* e = EntryArg(nArgs, "aidbentry_lock");
  if (e != nullptr && e->ScriptLock() == 0)
    VM::Error("aidbentry_lock -> ERROR: the entry holds %d locks of scripts already; a script that locks must unlock!\n",
              AiWorldDbEntry::kMaxScriptLocks);
}

void DUnlock(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  // Unlike the lock, an unlock of a word that finds no entry is ignored without an error.
  AiWorldDbEntry* e = AiWorldDbEntry::FromScript(VM::Arg(nArgs, 0));
  if (e == nullptr) return;
  // The entry may be back in the pool after a successful call, so nothing reads it afterwards.
  if (e->ScriptUnLock() == 0) VM::Error("aidbentry_unlock -> ERROR: the entry holds no lock of a script!\n");
}

void DAwareness(int nArgs, int retSlot) {
  const AiWorldDbEntry* e = AiWorldDbEntry::FromScript(VM::Arg(nArgs, 0));
  // The variant indexes the array directly, so a registration must pass a value below
  // kNumAwareness. A word that finds no entry reads as 0 without an error, which lets a script
  // poll an entry it has not locked.
  VM::ReturnNumber(retSlot, e != nullptr ? e->mafAwareness[Variant()] : 0.0f);
}

void DRange(int nArgs, int retSlot) {
  const AiWorldDbEntry* e = EntryArg(nArgs, "aidbentry_range");
  VM::ReturnNumber(retSlot, e != nullptr ? e->mfRange : 0.0f);
}

void DPosition(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  const AiWorldDbEntry* e = EntryArg(nArgs, "aidbentry_position");
  const V_t* at = e != nullptr ? e->GetPosition() : nullptr;
  // The result stays nil for an entry without a position, such as a person whose body was deleted.
  // Entries hold no heading, so the angle is given as 0.
  if (at != nullptr) VM::ReturnTableOrNil(retSlot, DScriptMgr::PosAngle2Table(at, 0.0f));
}

void DSpeed(int nArgs, int retSlot) {
  const AiWorldDbEntry* e = EntryArg(nArgs, "aidbentry_speed");
  VM::ReturnNumber(retSlot, e != nullptr ? e->GetSpeed() : 0.0f);
}

void DObject(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (const AiWorldDbEntry* e = EntryArg(nArgs, "aidbentry_object")) VM::ReturnTableOrNil(retSlot, e->GetTalmyrTable());
}

void DTstObj(int nArgs, int retSlot) {
  const AiWorldDbEntry* e = EntryArg(nArgs, "aidbentry_tstobj");
  // A bad word gives false after the error, the same value as an entry that has lost its thing.
  VM::ReturnBool(retSlot, e != nullptr ? e->TstObj() : 0);
}

void DIsInAvoid(int nArgs, int retSlot) {
  const AiWorldDbEntry* e = EntryArg(nArgs, "aidbentry_isinavoid");
  AiSpatialReader* reader = e != nullptr ? e->GetSpatialReader() : nullptr;
  // Without a reader, as for a hotspot or an explosion, or without the spatial manager, the answer
  // is false.
  VM::ReturnBool(retSlot, reader != nullptr && AiSpatialMgr::spAiSpatialMgr != nullptr
                              ? AiSpatialMgr::IsReaderInsideType(reader, AiSpatialReader::SPATIALREADER_AVOID)
                              : 0);
}

void DCreateHotSpot(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  const u32 name = Raw(nArgs, 0);
  ComponentContainer* c = ComponentContainerMgr::FindContainer(name);
  if (c == nullptr) {
    Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
    VM::Error("AiWorldDbEntryScript::DCreateHotSpotEntry -> ERROR: Component [%s] not found entry not created!\n",
              names != nullptr ? names->Get(Halvoran::Crc32::FromValue(name)) : "?");
    return;
  }
  auto* hotspot = static_cast<HotspotComponent*>(c->GetComponentByType(HotspotComponent::kType));
  // A container that exists but carries no hotspot gives nil without a message; the error above is
  // for an unknown name.
  if (hotspot == nullptr) return;
  // The container is the identity and the hotspot the thing linked. The entry joins no database,
  // so the script's lock is its first holder.
  AiWorldDbEntry* e = AiWorldDbEntry::Create(AiWorldDbEntry::kHotspot, kMadeEntryRange, c, hotspot);
  if (e == nullptr) return;
  // Taken before the word is handed out, so the script starts with one lock and has to call
  // aidbentry_unlock once for it. Without that call the record stays out of the shared pool.
  e->ScriptLock();  // the caller's
  ReturnEntry(retSlot, e);
}

void DCreatePerson(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  // The argument count is tested before the argument is read, and GetThis is given the type id
  // that the cast relies on.
  auto* body = nArgs > 0 ? static_cast<PersonSim*>(TalmyrObject::GetThis(VM::Arg(nArgs, 0), PersonSim::kTalmyrTypeId)) : nullptr;
  if (body == nullptr) {
    VM::Error("AiWorldDbEntryScript::DCreatePersonEntry -> ERROR: No personsim found entry not created!\n");
    return;
  }
  AiWorldDbEntry* e = AiWorldDbEntry::Create(AiWorldDbEntry::kPerson, kMadeEntryRange, body->mpContainer, body);
  if (e == nullptr) return;
  e->ScriptLock();  // the caller's
  ReturnEntry(retSlot, e);
}

}  // namespace

void AiWorldDbScript::SetupScriptFunctions() {
  // The template arguments choose players and living persons, and the userdata chooses the further
  // awareness test. The two must fit the name: 0 here leaves the fourth argument unread.
  DScriptMgr::AddFunction("aidb_find_player", 3, DFindPerson<true, true>, VariantData(0));
  DScriptMgr::AddFunction("aidb_find_person", 3, DFindPerson<false, true>, VariantData(0));
  DScriptMgr::AddFunction("aidb_find_person_threat", 4, DFindPerson<false, false>,
                          VariantData(AiWorldDbEntry::kThreat));
  DScriptMgr::AddFunction("aidb_find_person_light", 4, DFindPerson<false, false>, VariantData(AiWorldDbEntry::kLight));
  DScriptMgr::AddFunction("aidb_find_hotspot", 2, DFindHotspot, nullptr);
  DScriptMgr::AddFunction("aidb_find_explosion", 1, DFindExplosion, nullptr);
  DScriptMgr::AddFunction("aidb_find_grenade", 0, DFindGrenade, nullptr);
  DScriptMgr::AddFunction("aidb_find_worlddbentry", 0, DFindWorldDbEntry, nullptr);
  DScriptMgr::AddFunction("aidb_inform_all", 5, DInformAll, nullptr);
}

void AiWorldDbEntryScript::SetupScriptFunctions() {
  DScriptMgr::AddFunction("aidbentry_lock", 1, DLock, nullptr);
  DScriptMgr::AddFunction("aidbentry_unlock", 1, DUnlock, nullptr);
  // The next four names share DAwareness and differ in the userdata alone, so a wrong constant
  // here would quietly return another awareness.
  DScriptMgr::AddFunction("aidbentry_awareness_global", 1, DAwareness, VariantData(AiWorldDbEntry::kGlobal));
  DScriptMgr::AddFunction("aidbentry_awareness_vision", 1, DAwareness, VariantData(AiWorldDbEntry::kVision));
  DScriptMgr::AddFunction("aidbentry_awareness_threat", 1, DAwareness, VariantData(AiWorldDbEntry::kThreat));
  DScriptMgr::AddFunction("aidbentry_awareness_light", 1, DAwareness, VariantData(AiWorldDbEntry::kLight));
  DScriptMgr::AddFunction("aidbentry_range", 1, DRange, nullptr);
  DScriptMgr::AddFunction("aidbentry_position", 1, DPosition, nullptr);
  DScriptMgr::AddFunction("aidbentry_speed", 1, DSpeed, nullptr);
  DScriptMgr::AddFunction("aidbentry_object", 1, DObject, nullptr);
  DScriptMgr::AddFunction("aidbentry_tstobj", 1, DTstObj, nullptr);
  DScriptMgr::AddFunction("aidbentry_isinavoid", 1, DIsInAvoid, nullptr);
  DScriptMgr::AddFunction("aidbentry_createhotspot", 1, DCreateHotSpot, nullptr);
  DScriptMgr::AddFunction("aidbentry_createperson", 1, DCreatePerson, nullptr);
}
