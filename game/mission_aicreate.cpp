// mission:aicreatetable(table): an NPC of the mission, described by a
// script table, queued for creation at a marker (or at a marker placed on a
// world object) and bound to the mission's ai table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/aiclassdesc.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "entity/instancerecord.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/persistencemgr.h"
#include "script/dscriptmgr.h"
#include "stream/rominstance.h"

namespace {

// Turns a script's table into a request to create one NPC. Reader fetches the fields and checks
// their types, and Mission_AiCreateTable gathers them in an AiCreateParams, settles the NPC's id
// and drops ids the mission store excludes. Only then is an NPC allocated, so the early returns
// leave none behind. The request goes out either with the marker's id or with a position and angle
// that PlaceOnObject works out from a world object. A field of the wrong type falls back to its
// default, but a priority out of range or a missing id ends the call.
constexpr u32 Id(const char* text) { return Halvoran::Crc32(text).Value(); }

// The mission-store record of ids that are not to be made again: u32 count,
// then count u32 ids.
constexpr u32 kExcludedRecord = 0x9E9C46B7;
// Stands in when the table gives no animtable, or one of the wrong type.
constexpr u32 kDefaultAnimTable = 0x75EB13FF;
constexpr u32 kMarkerGround = 0x99147160;
// This value is accepted but changes nothing, as mode 0 is already the default; a value that is
// neither of the two is reported and leaves 0 as well.
constexpr u32 kVisionMode0 = 0x0C751B40;
constexpr u32 kVisionMode1 = 0x8C65590E;

// Each flag is a bit of its own, so they can be combined with |.
constexpr u16 kFlagConnectToMap = 128;
constexpr u16 kFlagConnectToPosition = 512;
constexpr u16 kFlagAlways = 2;
constexpr u16 kFlagNever = 4;
constexpr u16 kFlagCutsceneExclude = 1024;

// One field of the table: absent or nil leaves the default; a field of
// another type reports its message and leaves the default too.
struct Reader {
  VM::VMObject* table;
  const VM::VarType* Get(const char* key, int type, const char* message) const {
    // Hashes the field's name; the other overload serves fields known only by their id, such as
    // kMarkerGround.
    return Get(Id(key), type, message);
  }
  const VM::VarType* Get(u32 key, int type, const char* message) const {
    const VM::VarType* v = VM::GetTableVar(table, key);
    if (v == nullptr || v->type == VM::TYPE_NIL) return nullptr;
    if (v->type != type) {
      // The message goes through "%s" so that a percent sign in it would be printed and not read
      // as a format.
      VM::Error("%s", message);
      return nullptr;
    }
    return v;
  }
  // The fallback covers an absent field and a mistyped one alike, so a caller that gets 0 cannot
  // tell these from a 0 in the table.
  u32 Userdata(const char* key, u32 fallback, const char* message) const {
    const VM::VarType* v = Get(key, VM::TYPE_USERDATA, message);
    return v != nullptr ? v->value : fallback;
  }
  VM::VMObject* Function(const char* key, const char* message) const {
    const VM::VarType* v = Get(key, VM::TYPE_FUNCTION, message);
    return v != nullptr ? VM::GetFunction(v) : nullptr;
  }
};

// No store, no record or one too short for its count excludes nothing.
bool Excluded(u32 id) {
  PersistenceMgr* store = GameState::GetMissionPersistence();
  u32 size = 0;
  const auto* record = store != nullptr ? static_cast<const u8*>(store->Load(kExcludedRecord, &size)) : nullptr;
  if (record == nullptr || size < 4) return false;
  be_u32 word;
  std::memcpy(&word, record, 4);
  // The count is the record's own; only the ids it really holds are read.
  const u32 count = std::min<u32>(word.get(), (size - 4) / 4);
  for (u32 i = 0; i < count; ++i) {
    std::memcpy(&word, record + 4 + 4 * i, 4);
    if (word.get() == id) return true;
  }
  return false;
}

// The marker's start placed on a world object: the marker's own matrix
// (from its instance record) times the object's world matrix. False when the
// marker's record is not resident.
bool PlaceOnObject(u32 marker, const ComponentContainer* object, V_t* position, float* angle) {
  // The entry created here has to be given back with Delete, which is why a missing record only
  // leaves placed false and does not return early. position and angle are written only on success.
  RomInstanceStr* entry = RomInstanceStr::Create(marker, 0, 0);
  if (entry == nullptr) return false;
  const RomInstance* record = entry->RomInstance();
  bool placed = false;
  if (record != nullptr) {
    const Q_t q = {record->rotation[0], record->rotation[1], record->rotation[2], record->rotation[3]};
    const V_t at = {record->position[0], record->position[1], record->position[2]};
    Mtx_t local;
    Mtx_QV(&local, &q, &at);
    Mtx_MulV(&object->mWorld, &at, position);
    // Row 2 of the marker's matrix serves as its direction. It is turned by the object's matrix,
    // and the angle is then read in the x-z plane: (1, 0, 0) gives 0 and (0, 0, 1) about 1.57. The
    // y part is ignored.
    const V_t row2 = {local.m[2][0], local.m[2][1], local.m[2][2]};
    V_t worldRow2;
    Mtx_MulV3(&object->mWorld, &row2, &worldRow2);
    *angle = std::atan2(worldRow2.z, worldRow2.x);
    placed = true;
  }
  entry->Delete(0);
  return placed;
}

}  // namespace

void Mission_AiCreateTable(Mission* mission, VM::VMObject* table) {
  const Reader r{table};
  AiCreateParams p;
  const u32 name = r.Userdata("name", 0, "Mission::DAiCreateTable - Error, table.name must be a userdata");
  const u32 marker = r.Userdata("marker", 0, "Mission::DAiCreateTable - Error, table.marker must be a userdata");
  // Read without Reader, because its type is checked only where it is used, with a message of its
  // own. Nil is made null so that one test covers both.
  const VM::VarType* container = VM::GetTableVar(table, Id("markercontainer"));
  if (container != nullptr && container->type == VM::TYPE_NIL) container = nullptr;
  const u32 aiclass =
      r.Userdata("aiclass", 0, "Mission::DAiCreateTable - Error table.aiclass must exist and be a userdata");
  p.personId = static_cast<s32>(
      r.Userdata("person", 0, "Mission::DAiCreateTable - Error, table.person must exist and be a userdata"));
  p.characterId = static_cast<s32>(
      r.Userdata("character", 0, "Mission::DAiCreateTable - Error, table.character must exist and be a userdata"));
  p.animTableId = static_cast<s32>(
      r.Userdata("animtable", kDefaultAnimTable, "Mission::DAiCreateTable - Error, table.animtable must be a userdata"));
  p.containerId = static_cast<s32>(
      r.Userdata("fumesemitter", 0, "Mission::DAiCreateTable - Error, table.fumesemitter must be a userdata"));
  p.bodyValue = static_cast<s32>(
      r.Userdata("fumescannon", 0, "Mission::DAiCreateTable - Error, table.fumescannon must be a userdata"));
  if (const VM::VarType* v = r.Get("texindex", VM::TYPE_NUMBER, "Mission::DAiCreateTable - Error, table.texindex must be a number")) {
    p.textureIndex = static_cast<s8>(VM::NumberToInt(v->GetNumber()));
  }
  p.createCB = r.Function("createcb", "Mission::DAiCreateTable - Error, table.createcb must be a function");
  p.deathCB = r.Function("deathcb", "Mission::DAiCreateTable - Error, table.deathcb must be a function");
  p.deleteCB = r.Function("deletecb", "Mission::DAiCreateTable - Error, table.deletecb must be a function");
  p.voLookup = r.Function("volookup", "Mission::DAiCreateTable - Error, table.volookup must be a function");
  const u32 physical =
      r.Userdata("physical", 0, "Mission::DAiCreateTable - Error, table.physical must be a crc32 ('always' or 'never')");
  const VM::VarType* ground =
      r.Get(kMarkerGround, VM::TYPE_BOOLEAN, "Mission::DAiCreateTable - Error, table.markergnd must be a crc32 ('always' or 'never')");
  const VM::VarType* exclude =
      r.Get("cutsceneexclude", VM::TYPE_BOOLEAN, "Mission::DAiCreateTable - Error, table.cutsceneexclude must be a boolean");
  p.visionMode = 0;
  if (const VM::VarType* v = r.Get("visionmode", VM::TYPE_USERDATA,
                                   "Mission::DAiCreateTable - Error, table.visionmode must be a userdata / crc32")) {
    if (v->value == kVisionMode1) {
      p.visionMode = 1;
    } else if (v->value != kVisionMode0) {
      VM::Error("Mission::DAiCreateTable - Error, table.visionmode unrecognized mode!");
    }
  }
  u8 priority = AiSpatialMgr::kPrioNormal;
  if (const VM::VarType* v = r.Get("priority", VM::TYPE_NUMBER, "Mission::DAiCreateTable - Error, table.priority must be a number")) {
    // A number that is no priority ends the call, unlike a field of the wrong type, which is
    // reported and leaves kPrioNormal.
    if (!AiSpatialMgr::PriorityFromNumber(v->GetNumber(), &priority)) {
      VM::Error("Mission::DAiCreateTable - Error, table.priority %g is not a priority from 0 to 4",
                static_cast<double>(v->GetNumber()));
      return;
    }
  }
  p.priority = static_cast<s8>(priority);
  p.lodState = 4;

  // The name wins when both are given; the marker doubles as the id for an NPC without a name.
  const u32 id = name != 0 ? name : marker;
  if (id == 0) {
    VM::Error("Mission::DAiCreateTable - Error, table.marker must exist");
    return;
  }
  // An excluded id is no error: the script gets no message and no NPC is allocated.
  if (Excluded(id)) return;
  p.classDesc = aiclass != 0 ? static_cast<const AiClassDesc*>(DescMgr::FindID(static_cast<int>(aiclass), static_cast<int>(kAiClassDescTypeId))) : nullptr;
  if (p.classDesc == nullptr) {
    VM::Error("Mission::DAiCreateTable -> ERROR: Problems with AiClassDesc [%08X] when trying to create [%08X]!\n",
              aiclass, id);
  }
  // Exactly one of the two connect flags is set, and an absent or false field means the map. With
  // markergnd true, physical 'never' and cutsceneexclude true the flags come to 512 + 4 + 1024 =
  // 1540.
  u16 flags = ground != nullptr && ground->value != 0 ? kFlagConnectToPosition : kFlagConnectToMap;
  // physical holds a single value, so at most one of these two is set; when absent, neither is.
  if (physical == Id("always")) flags |= kFlagAlways;
  if (physical == Id("never")) flags |= kFlagNever;
  if (exclude != nullptr && exclude->value != 0) flags |= kFlagCutsceneExclude;
  p.flags = flags;

  if (AiSpatialMgr::spAiSpatialMgr == nullptr) return;
  AiNpc* npc = AiSpatialMgr::AiAlloc(static_cast<int>(id), priority);
  if (npc == nullptr) return;
  if (marker == 0) VM::Error("Mission::DAiCreateTable - Error, table.marker must be specified!");
  bool placed = false;
  if (marker != 0 && container != nullptr) {
    // The type is tested first so that GetThis is only asked about a table.
    const auto* object = container->type == VM::TYPE_TABLE
                             ? static_cast<const ComponentContainer*>(
                                   TalmyrObject::GetThis(container, ComponentContainer::kTalmyrTypeId))
                             : nullptr;
    if (object == nullptr) {
      VM::Error("Mission::DAiCreateTable - Error, table.markercontainer must exist and be a world:obj()");
    } else {
      V_t at;
      float angle = 0.0f;
      placed = PlaceOnObject(marker, object, &at, &angle);
      // Filed only when the marker's record was found; otherwise at and angle hold nothing useful.
      if (placed) AiSpatialMgr::AiCreateRequestNormal(npc, p, &at, angle);
    }
  }
  // Covers a table without a container as well as one whose container or marker record could not
  // be used. Testing placed keeps an NPC from getting two requests.
  if (!placed) AiSpatialMgr::AiCreateRequestNormal(npc, p, marker);
  // Reached with either kind of request, so the NPC is tied to the mission wherever it was placed.
  npc->AddMission(mission);
  npc->TalmyrDeactivate();
}
