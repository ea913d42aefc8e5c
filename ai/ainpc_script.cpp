// The script class "ai": every NPC is a script object of it. Each method is
// in the class table under its script name and is also the global
// "ai_<name>", which takes the NPC's table as its first argument.
//
// A table with no NPC behind it makes every method do nothing; methods that
// need the NPC's body report "ERROR: Ai doesn't have a person" without one.
#include <cmath>

#include "ai/aiclassdesc.h"
#include "ai/aihooks.h"
#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "ai/aivomanager.h"
#include "ai/maparea.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/descmgr.h"
#include "core/reversecrc32mgr.h"
#include "entity/componentcontainermgr.h"
#include "physics/triggermgr.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "sound/soundscript.h"

namespace {

using aimath::kDegToRad;
using aimath::WrapPi;

using aimath::kPi;
using aimath::kTwoPi;


// Shared by the NPCs and handed by address to NativeClass::Table and NativeClass::Release, which
// build it and let it go.
VM::VMObject* AiNpc_pClassTable = nullptr;

constexpr float kRadToDeg = 57.2957795f;
constexpr const char* kNoPerson = "ERROR: Ai doesn't have a person\n";

// Keys of ai_changeclass's table.
constexpr u32 kKeyName = 0x5E237E06u;
constexpr u32 kKeyAiClass = 0xB43F283Fu;
constexpr u32 kKeyVisionMode = 0xBDC2D907u;
constexpr u32 kKeyPerson = 0x34DCD176u;
constexpr u32 kKeyAnimTable = 0xF23F5E29u;
constexpr u32 kKeyDeathCB = 0x510BE2DFu;
constexpr u32 kKeyDeleteCB = 0x81C42366u;
constexpr u32 kKeyVOLookup = 0x333D6BD4u;
constexpr u32 kKeyPriority = 0x62A6DC27u;
// The values a visionmode entry is compared with in DChangeClass. An id outside these three is
// reported and then treated as normal.
constexpr u32 kModeNormal = 0x0C751B40u;
constexpr u32 kScriptModeSimplified = 0x8C65590Eu;
constexpr u32 kScriptModeSphere = 0x78091523u;
// The body flag that a fifth attach argument sets (bit 0x400 of the high word).
constexpr u64 kAttachFlag = u64{0x400} << 32;

// The downcast relies on GetThis returning only objects that accept kTalmyrTypeId. A null result
// means the table has no NPC, and the methods below test for it before they touch anything.
AiNpc* This() { return static_cast<AiNpc*>(TalmyrObject::GetThis(static_cast<int>(AiNpc::kTalmyrTypeId))); }

// The NPC's body, or null after reporting that there is none.
PersonSim* Body(AiNpc* npc) {
  if (npc->mVars.mpPersonSim == nullptr) VM::Error("%s", kNoPerson);
  return npc->mVars.mpPersonSim;
}

// Slot 0 holds the NPC's own table, so the script's arguments start at 1 and nArgs is one more
// than their number: ai:inzone(z) arrives with nArgs 2.
bool IsType(int nArgs, int slot, int type) { return VM::ArgIs(nArgs, slot, type); }

void ReturnTable(int retSlot, VM::VMObject* table) {
  // A retSlot of -1 means that the caller wants no result, so nothing may be written to the stack.
  if (retSlot == -1) return;
  if (table != nullptr) {
    VM::SetTable(&VM::maFullStack[retSlot], table);
  } else {
    VM::SetNil(&VM::maFullStack[retSlot]);
  }
}

const char* NameText(u32 id) {
  // Used in error texts only. Without a name manager the text is "?" and the error is still
  // reported.
  Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
  return names ? names->Get(Halvoran::Crc32::FromValue(id)) : "?";
}


void ForgetMission(AiNpc* npc) { npc->RemMission(); }

// ---- life ----

void DRemove(int, int retSlot) {
  if (AiNpc* npc = This()) {
    // The mission link goes first, before the removal is requested. AiNpc::Remove calls RemMission
    // again and then finds no mission, so the mission is not told twice.
    ForgetMission(npc);
    AiSpatialMgr::AiRemoveRequest(npc);
  }
  VM::ReturnNil(retSlot);
}

void DDestroy(int, int retSlot) {
  // Goes straight to AiRemove and leaves the mission link alone here, unlike ai_remove.
  if (AiNpc* npc = This()) AiSpatialMgr::AiRemove(npc);
  VM::ReturnNil(retSlot);
}

void DRemoveFromMission(int, int retSlot) {
  if (AiNpc* npc = This()) ForgetMission(npc);
  VM::ReturnNil(retSlot);
}

void DForceUpdate(int, int retSlot) {
  // The next Update that is not held up by the busy flag resets the current goal and chooses anew,
  // whatever is left of the goal interval.
  if (AiNpc* npc = This()) npc->mnAiFlags |= AiNpc::kAiReevaluate;
  VM::ReturnNil(retSlot);
}

// changeclass(table): the keys are read first, then applied in order.
void DChangeClass(int nArgs, int retSlot) {
  AiNpc* npc = This();
  VM::VMObject* table = VM::Table(nArgs, 1);
  if (npc == nullptr || table == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  auto read = [table](u32 key) -> const VM::VarType* {
    // A nil entry counts as missing, so a key set to nil leaves its property unchanged.
    const VM::VarType* v = VM::FindTableVar(table, key);
    return v != nullptr && v->type != VM::TYPE_NIL ? v : nullptr;
  };
  const VM::VarType* name = read(kKeyName);
  const VM::VarType* aiclass = read(kKeyAiClass);
  const VM::VarType* vision = read(kKeyVisionMode);
  const VM::VarType* person = read(kKeyPerson);
  const VM::VarType* animtable = read(kKeyAnimTable);
  const VM::VarType* deathcb = read(kKeyDeathCB);
  const VM::VarType* deletecb = read(kKeyDeleteCB);
  const VM::VarType* volookup = read(kKeyVOLookup);
  const VM::VarType* priority = read(kKeyPriority);
  PersonSim* body = npc->mVars.mpPersonSim;

  if (name != nullptr) {
    // The id is kept in two places, in mVars for the mission hooks and on the body, and both are
    // changed together.
    if (name->type == VM::TYPE_USERDATA) {
      npc->mVars.mnName = name->value;
      if (body != nullptr) body->SetName(static_cast<int>(name->value));
    } else {
      VM::Error("Mission::DChangeClass - Error, table.name must be a userdata");
    }
  }
  if (aiclass != nullptr) {
    // An id that names no descriptor is reported and skipped instead of used.
    const auto* desc = static_cast<const AiClassDesc*>(DescMgr::FindID(static_cast<int>(aiclass->value), static_cast<int>(kAiClassDescTypeId)));
    if (desc == nullptr) {
      VM::Error("Mission::DChangeClass - Error, no aiclass descriptor '%s'", NameText(aiclass->value));
    } else {
      // The goal manager and the filters are set from the same descriptor as the class pointer, so
      // the three do not drift apart. The object and faction masks of each relation are joined
      // into one mask, as in CreateClass.
      npc->mVars.mpClassDesc = desc;
      npc->mGoalMgr.Init(npc, desc->goalsFunction, desc->goalsInit);
      npc->mWorldDb.SetFiltersNow(desc->friendsFaction | desc->friendsObjects, desc->enemiesFaction | desc->enemiesObjects,
                                  desc->neutralFaction | desc->neutralObjects, desc->range);
    }
  }
  if (vision != nullptr) {
    // A value of the wrong type is reported and leaves the present mode as it is, while an unknown
    // id falls through to normal vision.
    if (vision->type != VM::TYPE_USERDATA) {
      VM::Error("Mission::DAiCreateTable - Error, table.visionmode must be a userdata / crc32");
    } else if (vision->value == kScriptModeSimplified) {
      npc->mWorldDb.SetVisionMode(AiWorldDb::kVisionSimplified);
    } else if (vision->value == kScriptModeSphere) {
      npc->mWorldDb.SetVisionMode(AiWorldDb::kVisionSphere);
    } else {
      if (vision->value != kModeNormal) VM::Error("Mission::DAiCreateTable - Error, table.visionmode unrecognized mode!");
      npc->mWorldDb.SetVisionMode(AiWorldDb::kVisionNormal);
    }
  }
  // Without a body the person and animtable entries are ignored silently; the brain's own settings
  // still apply.
  if (person != nullptr && body != nullptr) {
    const auto* desc = static_cast<const PersonSimDesc*>(DescMgr::FindID(static_cast<int>(person->value), static_cast<int>(kPersonSimDescTypeId)));
    if (desc == nullptr) {
      VM::Error("Mission::DChangeClass - Error, no person descriptor '%s'", NameText(person->value));
    } else {
      body->ChangeDesc(desc);
    }
  }
  if (animtable != nullptr && body != nullptr) body->ChangeAnimTable(static_cast<int>(animtable->value));
  // Any value that is not a function turns into null, and HoldFunction then releases the old
  // callback. So deathcb = false removes the callback, while leaving the key out keeps it.
  auto function = [](const VM::VarType* v) { return v->type == VM::TYPE_FUNCTION ? VM::GetFunction(v) : nullptr; };
  if (deathcb != nullptr) AiNpc::HoldFunction(&npc->mVars.mpDeathCB, function(deathcb));
  if (deletecb != nullptr) AiNpc::HoldFunction(&npc->mVars.mpDeleteCB, function(deletecb));
  if (volookup != nullptr) AiNpc::HoldFunction(&npc->mVars.mpVOLookup, function(volookup));
  if (priority != nullptr && priority->type == VM::TYPE_NUMBER) {
    u8 prio = 0;
    // SetPrio also sets the goal interval: priority 2 makes the NPC reconsider its goal every 500
    // ms. A number that is not a valid priority changes nothing.
    if (AiSpatialMgr::PriorityFromNumber(priority->GetNumber(), &prio)) {
      npc->SetPrio(prio);
    } else {
      VM::Error("Mission::DChangeClass - Error, table.priority %g is not a priority from 0 to 4",
                static_cast<double>(priority->GetNumber()));
    }
  }
  npc->mnLodState = 4;
  VM::ReturnNil(retSlot);
}

void DChangeGoal(int nArgs, int retSlot) {
  if (AiNpc* npc = This()) {
    // Both arguments are taken as raw words, the same kind of ids that a class descriptor holds in
    // goalsFunction and goalsInit. The class descriptor and the filters stay as they are.
    const u32 function = VM::Word(nArgs, 1);
    const u32 init = VM::Word(nArgs, 2);
    npc->mGoalMgr.Init(npc, function, init);
  }
  VM::ReturnNil(retSlot);
}

void DSetDeathCB(int nArgs, int) {
  // HoldFunction locks the new callback and lets the old one go. Update calls it when it first
  // finds the body dead, with the NPC's table as the argument.
  if (AiNpc* npc = This()) AiNpc::HoldFunction(&npc->mVars.mpDeathCB, VM::Function(nArgs, 1));
}

void DSetDeleteCB(int nArgs, int) {
  // Remove calls this one with the NPC's table before the table is cleared, then drops the lock.
  if (AiNpc* npc = This()) AiNpc::HoldFunction(&npc->mVars.mpDeleteCB, VM::Function(nArgs, 1));
}

// ---- factions ----

u32 MaskArg(int nArgs) {
  // Text is parsed as a collision filter; anything else is used as its raw word. The word is not
  // converted, so a script number would give the bits of its float, not its integer value.
  if (const char* text = VM::String(nArgs, 1)) return TriggerMgr::ParseCollisionFilterStr(text);
  return VM::Word(nArgs, 1);
}

// One body serves the six faction methods: Slot picks the friend, enemy or neutral mask, Add
// chooses between setting and clearing bits. With a mask of 0x6 and an argument of 0x2, adding
// leaves 0x6 and removing leaves 0x4.
template <int Slot, bool Add>
void DFaction(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  const u32 mask = MaskArg(nArgs);
  u32& word = npc->mWorldDb.manPendingFilter[Slot];
  word = Add ? word | mask : word & ~mask;
  // The edit touches only the pending masks, and this flag tells the world database that they
  // differ. Several calls in a row therefore add up in the pending copy.
  npc->mWorldDb.mnFlags |= AiWorldDb::kFlagFiltersChanged;
}

// ---- state ----

void DIsDead(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  PersonSim* body = Body(npc);
  // Without a body the error is reported and the answer is false, not nil.
  VM::ReturnBool(retSlot, body != nullptr && body->IsDead() != 0);
}

void DIsStuck(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  // Either flag is enough: a blocked NPC counts as stuck for scripts too.
  VM::ReturnBool(retSlot, (npc->mVars.mnFlags & (AiNpcVariables::kFlagBlocked | AiNpcVariables::kFlagStuck)) != 0);
}

// ---- home ----

void DGetHomeAngle(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  // The stored angle is in radians and may lie outside one turn, as the setter does not wrap it.
  // Scripts work in degrees.
  VM::ReturnNumber(retSlot, WrapPi(npc->mVars.mfHomeAngle) * kRadToDeg);
}

void DSetHomeAngle(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  if (IsType(nArgs, 1, VM::TYPE_NUMBER)) {
    npc->mVars.mfHomeAngle = VM::Number(nArgs, 1) * kDegToRad;
  } else if (IsType(nArgs, 1, VM::TYPE_TABLE)) {
    // The table helper fills the angle directly in radians, so no conversion follows. The position
    // it also returns is dropped and the home position stays.
    V_t ignored;
    DScriptMgr::Table2PosAngle(VM::Table(nArgs, 1), &ignored, &npc->mVars.mfHomeAngle);
  } else {
    VM::Error("ERROR: no number or position table passed in!\n");
  }
}

void DHome2AngleDif(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  const PersonSim* body = npc->mVars.mpPersonSim;
  float d = npc->mVars.mfHomeAngle - (body != nullptr ? body->mfAngle : 0.0f);
  // Takes the short way round by folding out one turn. Home at 170 degrees and the body at -170
  // differ by 340, which becomes -20 and is returned as 20. One fold is enough for differences
  // below 540 degrees.
  if (std::fabs(d) > kPi) d = std::copysign(std::fabs(d) - kTwoPi, d);
  VM::ReturnNumber(retSlot, std::fabs(d) * kRadToDeg);
}

void DGetHomePosition(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  ReturnTable(retSlot, DScriptMgr::PosAngle2Table(&npc->mVars.mvHomePos, npc->mVars.mfHomeAngle));
}

void DSetHomePosition(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr || !IsType(nArgs, 1, VM::TYPE_TABLE)) return;
  // The null in place of an angle keeps the home angle, even if the table has one of its own.
  DScriptMgr::Table2PosAngle(VM::Table(nArgs, 1), &npc->mVars.mvHomePos, nullptr);
}

void DHome2PositionLen(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  const V_t* at = npc->GetPosition();
  // Without a body the distance is 0 and no error is reported, so a script cannot tell this from
  // an NPC standing at home.
  if (at == nullptr) return VM::ReturnNumber(retSlot, 0.0f);
  const V_t& h = npc->mVars.mvHomePos;
  const float dx = at->x - h.x, dy = at->y - h.y, dz = at->z - h.z;
  VM::ReturnNumber(retSlot, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void DSetPriority(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  const float number = VM::Number(nArgs, 1);
  u8 prio = 0;
  if (AiSpatialMgr::PriorityFromNumber(number, &prio)) {
    npc->mnPrio = prio;
  } else {
    VM::Error("ai_setpriority -> ERROR: %g is not a priority from 0 to 4\n", static_cast<double>(number));
  }
}

void DSetForceRayCast(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  PersonSim* body = npc->mVars.mpPersonSim;
  // An NPC marked kAiNoPhysics refuses the mode: a request to turn it on then takes the other
  // branch and clears whatever was set.
  const bool on = VM::Word(nArgs, 1) != 0 &&
                  (npc->mnAiFlags & AiNpc::kAiNoPhysics) == 0;
  if (on) {
    npc->mnAiFlags |= AiNpc::kAiForceRayCast;
    if (body != nullptr) {
      // The two body flags are kept opposite to each other. The body either casts its own rays or
      // takes the ground that Update works out from the sector plane, and Update skips that work
      // while kAiForceRayCast is set.
      body->mnFlags |= kPsfForceRayCast;
      body->mnFlags &= ~kPsfExternalGround;
    }
  } else {
    npc->mnAiFlags &= ~AiNpc::kAiForceRayCast;
    if (body != nullptr) {
      body->mnFlags &= ~kPsfForceRayCast;
      body->mnFlags |= kPsfExternalGround;
    }
  }
}

void DIsForceRayCast(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  VM::ReturnBool(retSlot, (npc->mnAiFlags & AiNpc::kAiForceRayCast) != 0);
}

// Only the Boolean true sets it: the number 1 is the float 1.0, whose word is not 1.
void DSetIgnoreAvoidance(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  if (VM::Word(nArgs, 1) == 1) {
    npc->mVars.mnFlags |= AiNpcVariables::kFlagIgnoreAvoidance;
  } else {
    npc->mVars.mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagIgnoreAvoidance);
  }
}

void DCheckAreaForEnemies(int nArgs, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  PersonSim* body = Body(npc);
  if (body == nullptr) return VM::ReturnBool(retSlot, 0);
  const float radius = VM::Number(nArgs, 1);
  // Written as a negated range test so that a NaN radius fails it as well. A rejected radius
  // returns nil, which a script can tell from the false of an empty area.
  if (!(radius >= 0.0f && radius <= AiSpatialMgr::kMaxEnemySearchRadius)) {
    VM::Error("ai_checkareaforenemies -> ERROR: radius %g is not from 0 to %g metres\n", static_cast<double>(radius),
              static_cast<double>(AiSpatialMgr::kMaxEnemySearchRadius));
    return VM::ReturnNil(retSlot);
  }
  const u32 group = body->mpDesc != nullptr ? static_cast<u32>(body->mpDesc->triggerGroup) : 0u;
  // The search answers whether the place is clear, so its result is turned round: true means that
  // enemies are there. A body without a descriptor searches with group 0.
  VM::ReturnBool(retSlot, AiSpatialMgr::IsPositionClearOfEnemies(&body->mvPos, radius, group) == 0);
}

// ---- the body ----

void DPerson(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  PersonSim* body = Body(npc);
  // The result is the body's own script table, not the NPC's, so person methods can be called on
  // it.
  ReturnTable(retSlot, body != nullptr ? body->GetTalmyrTable() : nullptr);
}

void DIsAlert(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  PersonSim* body = Body(npc);
  VM::ReturnBool(retSlot, body != nullptr && body->mnState == kPsAlert);
}

void DBeam(int nArgs, int retSlot) {
  AiNpc* npc = This();
  if (npc != nullptr) {
    PersonSim* body = Body(npc);
    if (!IsType(nArgs, 1, VM::TYPE_TABLE)) {
      VM::Error("ERROR: Syntax is ai:beam(position)\n");
    } else if (body != nullptr) {
      V_t at;
      float angle = 0;
      DScriptMgr::Table2PosAngle(VM::Table(nArgs, 1), &at, &angle);
      body->Beam(&at, angle, 1);
      // The sector is looked up after the beam and from the body's position, since the old sector
      // says nothing about the new place. Plane and edges follow from it and must be renewed with
      // it, otherwise Update would put the body on the ground of the sector it left.
      npc->mVars.mnSector = MapArea_SectorFind(&body->mvPos);
      if (npc->mVars.mnSector != kMapAreaNoSector) {
        MapArea_GetGndPlane(&npc->mVars.mGroundPlane, npc->mVars.mnSector);
      } else {
        npc->SetFlatGroundThroughHome();
      }
      npc->UpdateMapAreaEdges(npc->mVars.mnSector);
    }
  }
  VM::ReturnNil(retSlot);
}

void DNpcPosition(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  PersonSim* body = Body(npc);
  if (body == nullptr) return VM::ReturnNil(retSlot);
  // The angle in this table is a fixed 0; the body's heading is read with ai_angle.
  ReturnTable(retSlot, DScriptMgr::PosAngle2Table(&body->mvPos, 0.0f));
}

void DAngle(int, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  PersonSim* body = Body(npc);
  if (body == nullptr) return VM::ReturnNil(retSlot);
  VM::ReturnNumber(retSlot, WrapPi(body->mfAngle) * kRadToDeg);
}

void DInZone(int nArgs, int retSlot) {
  AiNpc* npc = This();
  if (npc == nullptr) return VM::ReturnNil(retSlot);
  PersonSim* body = Body(npc);
  // A call without a zone answers false before the argument is read.
  VM::ReturnBool(retSlot, body != nullptr && nArgs > 1 && body->IsInZone(static_cast<int>(VM::Word(nArgs, 1))) != 0);
}

void DNpcSetMood(int nArgs, int retSlot) {
  AiNpc* npc = This();
  if (npc != nullptr) {
    PersonSim* body = Body(npc);
    // A mood set by ai_forcemood wins: this call is dropped silently until the force is lifted.
    if (body != nullptr && (npc->mnAiFlags & AiNpc::kAiMoodForced) == 0) {
      body->mnMood = VM::Int(nArgs, 1);
    }
  }
  VM::ReturnNil(retSlot);
}

void DForceMood(int nArgs, int retSlot) {
  AiNpc* npc = This();
  if (npc != nullptr) {
    PersonSim* body = Body(npc);
    if (body != nullptr) {
      // A number sets the mood and locks it against ai_setmood. Anything else, such as nil, only
      // lifts the lock and leaves the current mood in place.
      if (IsType(nArgs, 1, VM::TYPE_NUMBER)) {
        body->mnMood = VM::Int(nArgs, 1);
        npc->mnAiFlags |= AiNpc::kAiMoodForced;
      } else {
        npc->mnAiFlags &= ~AiNpc::kAiMoodForced;
      }
    }
  }
  VM::ReturnNil(retSlot);
}

// attach(object, [use orientation], [use velocity], [flag])
void DAttach(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  PersonSim* body = npc->mVars.mpPersonSim;
  if (body == nullptr || !IsType(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("*** DAttach - Error, syntax is ai:attach('object_name') ***\n");
    return;
  }
  ComponentContainer* container = ComponentContainerMgr::FindContainer(VM::Userdata(nArgs, 1));
  if (container == nullptr) {
    VM::Error("*** DAttach - Error, Object '%s' not found. If this is a marker, make sure you assigned root|marker or "
              "other components to it.\n",
              NameText(VM::Userdata(nArgs, 1)));
  }
  int useOrientation = 0;
  int useVelocity = 0;
  // nArgs includes the NPC's table, so ai:attach(name, true) arrives with 3. An optional argument
  // that is not a Boolean is reported and counts as false, and the attach still goes ahead.
  if (nArgs > 2) {
    if (IsType(nArgs, 2, VM::TYPE_BOOLEAN)) {
      useOrientation = VM::Bool(nArgs, 2) ? 1 : 0;
    } else {
      VM::Error("*** DAttach - Error, syntax is player:attach('object_name', bUseOrientation) ***\n");
    }
  }
  if (nArgs > 3) {
    if (IsType(nArgs, 3, VM::TYPE_BOOLEAN)) {
      useVelocity = VM::Bool(nArgs, 3) ? 1 : 0;
    } else {
      VM::Error("*** DAttach - Error, syntax is player:attach('object_name', bUseOrientation, bUseVelocity) ***\n");
    }
  }
  // The body rides on the object's world matrix; a name that finds no
  // object has been reported and leaves the body where it is.
  if (container != nullptr) body->DoAttach(container, useOrientation, useVelocity, nullptr);
  // Only a call that passes the fifth argument touches the flag; a shorter one leaves it as an
  // earlier attach set it. This happens even when the object was not found.
  if (nArgs >= 5) {
    if (VM::Word(nArgs, 4) != 0) {
      body->mnFlags |= kAttachFlag;
    } else {
      body->mnFlags &= ~kAttachFlag;
    }
  }
}

void DDetach(int, int) {
  AiNpc* npc = This();
  // A missing body is passed over without the usual error.
  if (npc != nullptr && npc->mVars.mpPersonSim != nullptr) npc->mVars.mpPersonSim->DoDetach();
}

// ---- voices ----

void DNpcPlayVO(int nArgs, int retSlot) {
  AiNpc* npc = This();
  if (npc != nullptr) {
    const bool positional = VM::Bool(nArgs, 3);
    // The speaker is identified by the address of its position, which is why ai_flushvo passes the
    // same pointer. The lines come from the NPC's own lookup, set by the volookup key of
    // ai_changeclass.
    AiVoManager::Play(npc->GetPosition(), npc, npc->mVars.mpVOLookup, VM::Word(nArgs, 1),
                      VM::Function(nArgs, 2), positional);
  }
  VM::ReturnNil(retSlot);
}

void DQueueVO(int nArgs, int retSlot) {
  if (AiNpc* npc = This()) {
    AiVoManager::QueuePlay(npc->GetPosition(), npc, npc->mVars.mpVOLookup, VM::Word(nArgs, 1), true);
  }
  VM::ReturnNil(retSlot);
}

void DFlushVO(int, int retSlot) {
  if (AiNpc* npc = This()) {
    // The queue is emptied before the current line is stopped, so no waiting line is left to
    // follow it.
    AiVoManager::FlushQueue(npc->GetPosition());
    AiVoManager::Stop(npc->GetPosition());
  }
  VM::ReturnNil(retSlot);
}

// Only a function (or nil) becomes the body's lookup: anything else would be
// handed to it as a script object.
void DChangeVOLookupTable(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  PersonSim* body = Body(npc);
  if (body == nullptr) return;
  if (const int type = VM::ArgType(nArgs, 1); type != VM::TYPE_FUNCTION && type != VM::TYPE_NIL) {
    VM::Error("ERROR: ai:changevolookuptable needs a function\n");
    return;
  }
  // This sets the lookup of the body. The NPC's mpVOLookup, which ai_playvo and ai_queuevo use, is
  // a separate one and does not change.
  body->ChangeVOLookupTable(VM::Function(nArgs, 1));
}

void DSetTargetAlpha(int nArgs, int) {
  AiNpc* npc = This();
  if (npc == nullptr) return;
  // The value is stored as given, without clamping. Update moves the body's alpha towards it at
  // the class's rate, and the death of the NPC replaces the target with 0.
  npc->mfTargetAlpha = VM::Number(nArgs, 1);
  npc->mnAiFlags |= AiNpc::kAiFading;
}

// One row of the method table. argc counts the NPC's table too, so a method with one script
// argument has 2; attach and playvo, registered with -1, take a varying number of arguments.
struct Method {
  const char* name;
  const char* global;
  int argc;
  VM::NativeFunction fn;
};

constexpr Method kMethods[] = {
    {"remove", "ai_remove", 1, DRemove},
    {"destroy", "ai_destroy", 1, DDestroy},
    {"removefrommission", "ai_removefrommission", 1, DRemoveFromMission},
    {"forceupdate", "ai_forceupdate", 1, DForceUpdate},
    {"changeclass", "ai_changeclass", 2, DChangeClass},
    {"changegoal", "ai_changegoal", 3, DChangeGoal},
    {"setdeathcb", "ai_setdeathcb", 2, DSetDeathCB},
    {"setdeletecb", "ai_setdeletecb", 2, DSetDeleteCB},
    {"addfactionfriends", "ai_addfactionfriends", 2, DFaction<AiWorldDb::kFriends, true>},
    {"addfactionenemies", "ai_addfactionenemies", 2, DFaction<AiWorldDb::kEnemies, true>},
    {"addfactionneutral", "ai_addfactionneutral", 2, DFaction<AiWorldDb::kNeutral, true>},
    {"remfactionfriends", "ai_remfactionfriends", 2, DFaction<AiWorldDb::kFriends, false>},
    {"remfactionenemies", "ai_remfactionenemies", 2, DFaction<AiWorldDb::kEnemies, false>},
    {"remfactionneutral", "ai_remfactionneutral", 2, DFaction<AiWorldDb::kNeutral, false>},
    {"isdead", "ai_isdead", 1, DIsDead},
    {"isstuck", "ai_isstuck", 1, DIsStuck},
    {"gethomeangle", "ai_gethomeangle", 1, DGetHomeAngle},
    {"sethomeangle", "ai_sethomeangle", 2, DSetHomeAngle},
    {"home2angledif", "ai_home2angledif", 1, DHome2AngleDif},
    {"gethomeposition", "ai_gethomeposition", 1, DGetHomePosition},
    {"sethomeposition", "ai_sethomeposition", 2, DSetHomePosition},
    {"home2positionlen", "ai_home2positionlen", 1, DHome2PositionLen},
    {"setpriority", "ai_setpriority", 2, DSetPriority},
    {"setforceraycast", "ai_setforceraycast", 2, DSetForceRayCast},
    {"isforceraycast", "ai_isforceraycast", 1, DIsForceRayCast},
    {"setignoreavoidance", "ai_setignoreavoidance", 2, DSetIgnoreAvoidance},
    {"checkareaforenemies", "ai_checkareaforenemies", 2, DCheckAreaForEnemies},
    {"person", "ai_person", 1, DPerson},
    {"isalert", "ai_isalert", 1, DIsAlert},
    {"beam", "ai_beam", 2, DBeam},
    {"position", "ai_position", 1, DNpcPosition},
    {"angle", "ai_angle", 1, DAngle},
    {"inzone", "ai_inzone", 2, DInZone},
    {"setmood", "ai_setmood", 2, DNpcSetMood},
    {"forcemood", "ai_forcemood", 2, DForceMood},
    {"attach", "ai_attach", -1, DAttach},
    {"detach", "ai_detach", 1, DDetach},
    {"playvo", "ai_playvo", -1, DNpcPlayVO},
    {"queuevo", "ai_queuevo", 2, DQueueVO},
    {"flushvo", "ai_flushvo", 1, DFlushVO},
    {"changevolookuptable", "ai_changevolookuptable", 2, DChangeVOLookupTable},
    {"settargetalpha", "ai_settargetalpha", 2, DSetTargetAlpha},
};
// Guards against a lost or doubled row: adding or removing a method means changing this number as
// well.
static_assert(std::size(kMethods) == 42);

void AddMethods(VM::VMObject* table) {
  // Each function is registered twice, in the class table for ai:name() and as a global that takes
  // the NPC's table first. Both forms give the function the same argument layout, so it needs no
  // case for either.
  for (const Method& m : kMethods) {
    DScriptMgr::AddClassFunction(table, m.name, m.global, m.argc, m.fn, nullptr);
    DScriptMgr::AddFunction(m.global, m.argc, m.fn, nullptr);
  }
}

}  // namespace

// AddMethods is the function that fills the table. DestroyTalmyrClass has to be given the same
// pointer for the release to reach it.
VM::VMObject* AiNpc::BuildTalmyrClass() { return NativeClass::Table(&AiNpc_pClassTable, AddMethods); }

void AiNpc::DestroyTalmyrClass() { NativeClass::Release(&AiNpc_pClassTable); }
