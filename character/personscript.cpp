// The class table of "person" and its natives that read or set a field.
#include "character/personscript.h"

#include <cmath>

#include "character/character.h"
#include "character/characterdesc.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/nativeclass.h"
#include "script/talmyrobject.h"
#include "script/vm.h"
#include "sound/soundscript.h"

namespace personscript {

using VM::ReturnUserdata;

// Numbers are compared as floats rather than by their bits: -0.0 equals 0.0f and so reads as off,
// although its bit pattern is not zero. Other types have no float to compare, so their value word
// decides.
bool ArgFlag(int nArgs, int slot) {
  if (VM::IsNumber(nArgs, slot)) return VM::Number(nArgs, slot) != 0.0f;
  return VM::Word(nArgs, slot) != 0u;
}

// The text goes in as an argument of "%s", never as the format itself, so a percent sign in a
// syntax message cannot be taken for a conversion.
void Message(const char* text) { VM::Error("%s", text); }

// The type is checked before the slot is touched, so a wrong argument leaves the old callback
// stored and locked. A missing argument reads as nil and therefore clears. The slot must hold
// either null or an object locked here, because the replacement gives back exactly one lock.
void SetCallback(VM::VMObject** slot, int nArgs, const char* message) {
  const int type = ArgType(nArgs, 1);
  if (type != VM::TYPE_FUNCTION && type != VM::TYPE_NIL) {
    Message(message);
    return;
  }
  // Gives back the lock taken when this callback was stored. The slot is then nulled at once, so
  // that it never keeps an object whose lock is gone, even when no new function follows.
  if (*slot != nullptr) VM::UnlockObject(*slot);
  *slot = nullptr;
  if (type == VM::TYPE_FUNCTION) {
    *slot = VM::Function(nArgs, 1);
    // Without this lock the person would keep a bare pointer after the script call ends, with
    // nothing on its side holding the function.
    if (*slot != nullptr) VM::LockObject(*slot);
  }
}

namespace {

using personmath::LenSq;

constexpr u32 kMsgStop = 0xB95616B6u;  // "stop"

// The live body model answers first; the character descriptor stands in while there is no body,
// and 0 is the answer when neither is there.
u32 GenderOf(const PersonSim* p) {
  if (p->mpCharacter != nullptr) return p->mpCharacter->GetGender();
  return p->mpCharacterDesc != nullptr ? static_cast<u32>(p->mpCharacterDesc->gender) : 0u;
}

// Sets or clears a flag of the person by the argument as a switch.
void SwitchFlag(PersonSim* p, u64 flag, bool on) { p->mnFlags = on ? (p->mnFlags | flag) : (p->mnFlags & ~flag); }

// Scripts get the name as an id in a userdata value, not as a string.
void Name(PersonSim* p, int, int r) { ReturnUserdata(r, p->mnName); }
// The table is built from the feet position and the wanted facing, which is handed over in radians
// as stored; only Angle below converts it.
void Position(PersonSim* p, int, int r) { VM::ReturnTableOrNil(r, DScriptMgr::PosAngle2Table(&p->mvPos, p->mfAngle)); }
// Radians become degrees: a stored 1.5707964 is returned as about 90. This is the wanted facing,
// which can differ from mfFacing while the body is still turning.
void Angle(PersonSim* p, int, int r) { VM::ReturnNumber(r, p->mfAngle * 57.29578f); }
void GetHealth(PersonSim* p, int, int r) { VM::ReturnNumber(r, p->mfHealth); }

// Writes the field directly and as given. It does not pass through ChangeHealth, so no health
// callback is run from here, and it does not call Kill for a value of 0.
void SetHealth(PersonSim* p, int n, int) {
  if (ArgIs(n, 1, VM::TYPE_NUMBER)) {
    p->mfHealth = VM::Number(n, 1);
  } else {
    Message("Error: Syntax is person:sethealth(float); the value should be in the range of 0.0 to 1.0 ***\n");
  }
}

void GetMaxHealth(PersonSim* p, int, int r) { VM::ReturnNumber(r, p->mfMaxHealth); }

constexpr const char* kAddHealthSyntax =
    "Error: Syntax is person:addhealth(float); the value should be in the range of 0.0 to 1.0 ***\n";

// A value that is not a number (or is missing) would be read as the bits of
// whatever lies in its slot: the message, and nothing changes.
bool NumberArg(int n, int slot, const char* message) {
  if (ArgIs(n, slot, VM::TYPE_NUMBER)) return true;
  Message(message);
  return false;
}

// Only the maximum moves, the current health stays: 1.0 with an argument of 0.25 gives a maximum
// of 1.25. A negative argument lowers it.
void AddMaxHealth(PersonSim* p, int n, int) {
  if (NumberArg(n, 1, kAddHealthSyntax)) p->mfMaxHealth += VM::Number(n, 1);
}

// Goes through the person's own AddHealth instead of adding to the field, so the rules kept there
// apply to scripts too.
void AddHealth(PersonSim* p, int n, int) {
  if (NumberArg(n, 1, kAddHealthSyntax)) p->AddHealth(VM::Number(n, 1));
}

void Gender(PersonSim* p, int, int r) { ReturnUserdata(r, GenderOf(p)); }

// Accepts a real Boolean only; a number such as 1 gives the message and sends nothing.
void Hide(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_BOOLEAN)) {
    Message("Error: Syntax is person:hide(true/false) ***\n");
    return;
  }
  // Hiding is a message to the person's own container: true sends stop, false sends start. The
  // body model is not touched here, and a person without a container ignores the call.
  if (p->mpContainer != nullptr) p->mpContainer->SendMsg(VM::Word(n, 1) != 0u ? kMsgStop : MSG_START, 0);
}

// The count includes the person's table, so n is 1 for person:kill() and 2 for person:kill(cause).
// With n at 2 the argument must be a name id: kill(nil) also arrives as 2, fails the type test and
// leaves the person alive. Any other count kills with cause 0.
void Kill(PersonSim* p, int n, int) {
  if (n == 2) {
    if (ArgIs(n, 1, VM::TYPE_USERDATA)) p->Kill(static_cast<int>(VM::Word(n, 1)));
    return;
  }
  p->Kill(0);
}

// Reads the descriptor without a null test, so it relies on a live person having one; ChangeDesc
// keeps to that by refusing an unknown descriptor.
void Faction(PersonSim* p, int, int r) { ReturnUserdata(r, p->mpDesc->triggerGroup); }

// The callback setters hand over the address of the field, so SetCallback can swap the function
// and its lock in place. They differ only in the field and the message.
void SetMeleeHitCB(PersonSim* p, int n, int) {
  SetCallback(&p->mpMeleeHitCB, n, "Error, syntax is person:setmeleehitcallback(function)\n");
}
void SetMagicHitCB(PersonSim* p, int n, int) {
  SetCallback(&p->mpMagicHitCB, n, "Error, syntax is person:setmagichitcallback(function)\n");
}
void SetFumesHitCB(PersonSim* p, int n, int) {
  SetCallback(&p->mpFumesHitCB, n, "Error, syntax is person:setfumeshitcallback(function)\n");
}
void SetDeathCB(PersonSim* p, int n, int) {
  SetCallback(&p->mpDeathCB, n, "Error, syntax is person:setdeathcallback(function)\n");
}
void SetHealthChangedCB(PersonSim* p, int n, int) {
  SetCallback(&p->mpHealthChangedCB, n, "Error, syntax is person:sethealthchangedcallback(function)\n");
}

// Unlike the switches that read their argument with ArgFlag alone, this one turns numbers away and
// leaves the flag as it was.
void SetNoDie(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_BOOLEAN)) {
    Message("Error, syntax is person:setnodie(true/false)\n");
    return;
  }
  SwitchFlag(p, kPsfNoDie, VM::Word(n, 1) != 0u);
}

// A zone name arrives as a name id in a userdata value, hence the userdata test; the id is
// compared with the containers of the zones that hold the person.
void InZone(PersonSim* p, int n, int r) {
  if (!ArgIs(n, 1, VM::TYPE_USERDATA)) {
    Message("Error, syntax is person:inzone('zone_name')\n");
    return;
  }
  VM::ReturnBool(r, p->IsInZone(static_cast<int>(VM::Word(n, 1))));
}

void DontRender(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_BOOLEAN)) {
    Message("Error: Syntax is person:dontrender(true/false) ***\n");
    return;
  }
  p->SetDontRender(VM::Word(n, 1) != 0u ? 1 : 0);
}

// Tests the state, so it is true from the moment the dead state is entered. PersonSim::IsDead is
// stricter and waits until the death pose is locked.
void IsDead(PersonSim* p, int, int r) { VM::ReturnBool(r, p->mnState == kPsDead ? 1 : 0); }

void SetHairTexture(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_NUMBER)) Message("Error: Syntax is person:sethairtexture(texture_index) \n");
  if (p->mpHairCharacter != nullptr) p->mpHairCharacter->ChangeTextureIndex(VM::Int(n, 1));
}

void SetCharTexture(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_NUMBER)) Message("Error: Syntax is person:setchartexture(texture_index) \n");
  if (p->mpCharacter != nullptr) p->mpCharacter->ChangeTextureIndex(VM::Int(n, 1));
}

void SetTextureColor(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_USERDATA) || !ArgIs(n, 2, VM::TYPE_USERDATA) || !ArgIs(n, 3, VM::TYPE_USERDATA) ||
      !ArgIs(n, 4, VM::TYPE_NUMBER)) {
    Message("Error: Syntax is person:settexturecolor(dst, src, blendrange, ishair) \n");
  }
  // Asking for the hair is not enough: the hair model is chosen only while kPsfHairSwapShown is
  // also set. With a fourth argument of 1 and that flag clear, the body is blended instead.
  const bool hair = VM::Number(n, 4) != 0.0f && (p->mnFlags & kPsfHairSwapShown) != 0;
  Character* target = hair ? p->mpHairCharacter : p->mpCharacter;
  // Either model can be absent, so the chosen one is tested before use.
  if (target != nullptr) target->BlendTexture(VM::Word(n, 1), VM::Word(n, 2), VM::Word(n, 3));
}

// Acts on the body model alone; the hair model is not addressed here.
void SetAlpha(PersonSim* p, int n, int) {
  // No message of its own: a call without a number changes nothing.
  if (ArgIs(n, 1, VM::TYPE_NUMBER) && p->mpCharacter != nullptr) p->mpCharacter->SetAlpha(VM::Number(n, 1));
}

// Nil or a missing argument becomes id 0, which stands for the hair record's own table, so a call
// without arguments undoes an earlier change.
void ChangeHairAnimTable(PersonSim* p, int n, int) {
  p->ChangeHairAnimTable(ArgIs(n, 1, VM::TYPE_NIL) ? 0 : static_cast<int>(VM::Word(n, 1)));
}

void ChangeAnimTable(PersonSim* p, int nArgs, int) { p->ChangeAnimTable(static_cast<int>(VM::Word(nArgs, 1))); }

// Invulnerability is held in kPsfSpawning, so other code that sets or clears that flag also
// changes what a script asked for here.
void SetInvulnerable(PersonSim* p, int nArgs, int) { SwitchFlag(p, kPsfSpawning, ArgFlag(nArgs, 1)); }
void SetAllowTurningAnims(PersonSim* p, int nArgs, int) { SwitchFlag(p, kPsfAllowTurningAnims, ArgFlag(nArgs, 1)); }
void SetHeadTurning(PersonSim* p, int nArgs, int) { SwitchFlag(p, kPsfHeadTurning, ArgFlag(nArgs, 1)); }

void SetRenderInDeathScene(PersonSim* p, int n, int) {
  VM::Assert(ArgIs(n, 1, VM::TYPE_BOOLEAN), "Error: Syntax is person:setrenderingdeathscene(flag) \n");
  SwitchFlag(p, kPsfRenderInDeathScene, ArgFlag(n, 1));
}

// The length of the velocity vector, not the wanted speed: a velocity of (3, 0, 4) gives the root
// of 25, which is 5.
void GetMoveSpeed(PersonSim* p, int, int r) { VM::ReturnNumber(r, std::sqrt(LenSq(p->mvVel))); }

// The argument is tested before the body, so a wrong call is reported even for a person that has
// no model.
void SetAnimationSpeed(PersonSim* p, int n, int) {
  if (NumberArg(n, 1, "Error: Syntax is person:setanimationspeed(speedfactor)\n") && p->mpCharacter != nullptr) {
    p->mpCharacter->SetAnimSpeed(VM::Number(n, 1));
  }
}

// The script gets the container's own table, or nil for a person without a container.
void Container(PersonSim* p, int, int r) {
  VM::ReturnTableOrNil(r, p->mpContainer != nullptr ? p->mpContainer->GetTalmyrTable() : nullptr);
}

// One row describes one native. Its address is registered as the function's userdata, so rows must
// outlive the class table; kRows is constant data and does.
struct Row {
  const char* name;
  const char* global;
  // Counts the person's table: 1 means no further argument, 2 means one. -1 marks natives that
  // take a varying number and look at nArgs themselves.
  int argc;
  Native fn;
  bool result;  // false: nil is written into the result slot
};

// The class, in the order scripts have always seen it.
constexpr Row kRows[] = {
    {"name", "person_name", 1, Name, true},
    {"position", "person_position", 1, Position, true},
    {"angle", "person_angle", 1, Angle, true},
    {"gethealth", "person_health", 1, GetHealth, true},
    // The setter is published under the getter's name.
    {"sethealth", "person_gethealth", 2, SetHealth, false},
    {"getmaxhealth", "person_getmaxhealth", 1, GetMaxHealth, true},
    {"addmaxhealth", "person_addmaxhealth", 2, AddMaxHealth, false},
    {"addhealth", "person_addhealth", 2, AddHealth, false},
    {"gender", "person_gender", 1, Gender, true},
    {"hide", "person_hide", 2, Hide, false},
    {"kill", "person_kill", -1, Kill, false},
    {"faction", "person_faction", 1, Faction, true},
    {"playanim", "person_playanim", -1, PlayAnim, false},
    {"setmeleehitcallback", "person_setmeleehitcallback", 2, SetMeleeHitCB, false},
    {"setmagichitcallback", "person_setmagichitcallback", 2, SetMagicHitCB, false},
    {"setfumeshitcallback", "person_setfumeshitcallback", 2, SetFumesHitCB, false},
    {"setdeathcallback", "person_setdeathcallback", 2, SetDeathCB, false},
    {"setnodie", "person_setnodie", 2, SetNoDie, false},
    {"inzone", "person_inzone", 2, InZone, true},
    {"dontrender", "person_dontrender", 2, DontRender, false},
    {"freeze", "person_freeze", 2, Freeze, false},
    {"freezepose", "person_freezepose", 3, FreezePose, false},
    {"jumptodest", "person_jumptodest", -1, JumpToDest, false},
    {"setcurrentspline", "person_setcurrentspline", 2, SetCurrentSpline, false},
    {"isdead", "person_isdead", 1, IsDead, true},
    {"sethand", "person_sethand", -1, SetHand, false},
    {"setweapon", "person_setweapon", -1, SetWeapon, false},
    {"getweapon", "person_getweapon", 1, GetWeapon, true},
    {"sethintcomponent", "person_sethintcomponent", 3, SetHintComponent, false},
    {"cancelhintcomponent", "person_cancelhintcomponent", 1, CancelHintComponent, false},
    {"sethairstyle", "person_sethairstyle", 2, SetHairStyle, false},
    {"sethairtexture", "person_sethairtexture", 2, SetHairTexture, false},
    {"setheadgear", "person_setheadgear", 2, SetHeadGear, false},
    {"removeheadgear", "person_removeheadgear", 1, RemoveHeadGear, false},
    {"attachobject", "person_attachobject", 3, AttachObject, false},
    {"detachobject", "person_detachobject", -1, DetachObject, false},
    {"setchartexture", "person_setchartexture", 2, SetCharTexture, false},
    {"settexturecolor", "person_settexturecolor", 5, SetTextureColor, false},
    {"setalpha", "person_setalpha", 2, SetAlpha, false},
    {"changehairanimtable", "person_changehairanimtable", 2, ChangeHairAnimTable, false},
    {"sethealthchangedcallback", "person_sethealthchangedcallback", 2, SetHealthChangedCB, false},
    {"changeanimtable", "person_changeanimtable", 2, ChangeAnimTable, false},
    {"setinvulnerable", "person_setinvulnerable", 2, SetInvulnerable, false},
    {"setallowturninganims", "person_setallowturninganims", 2, SetAllowTurningAnims, false},
    {"switchcharacter", "person_switchcharacter", 3, SwitchCharacter, false},
    {"getmovespeed", "person_getmovespeed", 1, GetMoveSpeed, true},
    {"setheadturning", "person_setheadturning", 2, SetHeadTurning, false},
    {"setrenderindeathscene", "person_setrenderindeathscene", 2, SetRenderInDeathScene, false},
    {"setscale", "person_setscale", -1, SetScale, false},
    {"setanimationspeed", "person_setanimationspeed", 2, SetAnimationSpeed, false},
    {"container", "person_container", 1, Container, true},
    {"changedesc", "person_changedesc", 2, ChangeDesc, false},
};
// A row added or dropped must be matched here, so the set of script functions cannot change by
// accident.
static_assert(sizeof kRows / sizeof kRows[0] == 52);

// Every native of the class: the row is the function's userdata. The
// method's table must name a live person; otherwise nothing happens and no
// result is written.
void Dispatch(int nArgs, int retSlot) {
  // Finds which native was called: every name is registered with this same function, and only the
  // userdata tells them apart.
  const auto* row = static_cast<const Row*>(VM::GetCurrentFunctionUserdata());
  auto* p = static_cast<PersonSim*>(TalmyrObject::GetThis(PersonSim::kTalmyrTypeId));
  // Pooled persons stay constructed after they are destroyed, so a non-null pointer does not prove
  // a living person; mbActive does.
  if (row == nullptr || p == nullptr || p->mbActive == 0) return;
  // Nil goes in before the native runs, so natives without a result need not write one, even where
  // they return early. Rows marked true write their own.
  if (!row->result) VM::ReturnNil(retSlot);
  row->fn(p, nArgs, retSlot);
}

}  // namespace

}  // namespace personscript

// Builds the shared table by walking kRows, so a native reaches scripts only through its row.
VM::VMObject* PersonSim::GetTalmyrClass() {
  return NativeClass::Table(&spTalmyrClass, [](VM::VMObject* table) {
    // Each function is a method of the class and a global taking the
    // person's table first.
    for (const personscript::Row& row : personscript::kRows) {
      // Userdata is a plain void pointer, so the const is cast away here; Dispatch puts it back
      // and nothing writes to the row.
      auto* data = const_cast<personscript::Row*>(&row);
      DScriptMgr::AddClassFunction(table, row.name, row.global, row.argc, personscript::Dispatch, data);
      DScriptMgr::AddFunction(row.global, row.argc, personscript::Dispatch, data);
    }
  });
}

// Must be given the same slot that GetTalmyrClass fills.
void PersonSim_DestroyTalmyrClass() { NativeClass::Release(&PersonSim::spTalmyrClass); }
