// The script class "player": scripts play the player's voice-over lines,
// switch its abilities, inventory slots and attacks, equip items, attach it
// to objects, start the slingshot and balance modes, read and refill the
// flashlight meter, keep the journal and install an input callback. Every
// function finds its player through the table in the first slot; a table
// whose player is gone does nothing.
//
// Argument checks that are only assertions (VM::Assert) report and go on.
#include <algorithm>
#include <cstdlib>

#include "character/personsim.h"
#include "character/personsimflags.h"
#include "core/crc32.h"
#include "core/reversecrc32mgr.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/os.h"
#include "player/inputmgr.h"
#include "player/player.h"
#include "player/playerhooks.h"
#include "player/playerdesc.h"
#include "player/playeritems.h"
#include "player/playermgr.h"
#include "player/playerobjects.h"
#include "player/scriptargs.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

namespace {

using playeritems::kSlingshotItem;

using PlayerScript::ArgIs;

constexpr u32 kEquipNotification = 0x756EB5ABu;
constexpr u32 kHand = Halvoran::Crc32("hand").Value();
constexpr int kStateHanging = 17;

// The body's flag words: "upper" bits are 32 and above.
constexpr u64 kUpperAttachPerpendicular = kPsfExternalMtx;  // upper 0x400
constexpr u64 kUpperBalanceFacing = kPsfUseAltFacing;       // upper 0x2000
constexpr u64 kLowerStrafe = kPsfStrafe;                    // lower 0x00400000
constexpr u64 kLowerSmoothTurn = kPsfSmoothTurn;            // lower 0x02000000

static_assert(kUpperAttachPerpendicular == u64{0x400} << 32 && kUpperBalanceFacing == u64{0x2000} << 32);
static_assert(kLowerStrafe == 0x00400000u && kLowerSmoothTurn == 0x02000000u);

Player* ThisPlayer() { return static_cast<Player*>(TalmyrObject::GetThis(Player::kTalmyrTypeId)); }

bool IsBool(int nArgs, int slot) { return ArgIs(nArgs, slot, VM::TYPE_BOOLEAN); }

void SetFlag(PersonSim* body, u64 flag, bool on) {
  if (body == nullptr) return;
  body->mnFlags = on ? (body->mnFlags | flag) : (body->mnFlags & ~flag);
}

// 0.02 x (a draw of 0 to 1 in steps of 0.0001, less a half).
float RandomBalance() { return 0.02f * (0.0001f * static_cast<float>(std::rand() % 10001) - 0.5f); }

int AbilityIndex(u32 id) {
  for (int i = 0; i < Player::kNumAbilities; ++i) {
    if (Player::kAbilityIds[i] == id) return i;
  }
  return -1;
}

void Nil(int retSlot) { VM::ReturnNil(retSlot); }

// ---- position, voice-over, body ----

void DPosition(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  const V_t* at = p->GetPosition();
  const V_t pos = at != nullptr ? *at : V_t{0, 0, 0};
  PlayerScript::ReturnTable(retSlot, DScriptMgr::PosAngle2Table(&pos, 0.0f));
}

// (lookup offset) line, [done], [positional]; the player speaks at its
// body's position.
void PlayVo(Player* p, int nArgs, int retSlot, int first, VM::VMObject* lookup) {
  if (!ArgIs(nArgs, first, VM::TYPE_USERDATA) || p->GetPosition() == nullptr) return;
  VM::VMObject* done = VM::Function(nArgs, first + 1);
  const int positional = VM::Bool(nArgs, first + 2) ? 1 : 0;
  Player_VoPlay(p->GetPosition(), p, lookup, VM::Word(nArgs, first), done, positional, 0);
  Nil(retSlot);
}

void DPlayVo(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr || p->mpBody == nullptr) return;
  PlayVo(p, nArgs, retSlot, 1, p->mpBody->mpVOLookupTable);
}

void DPlayVoEx(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  PlayVo(p, nArgs, retSlot, 2, VM::Function(nArgs, 1));
}

void DFlushVo(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr || p->GetPosition() == nullptr) return;
  Player_VoFlushAndStop(p->GetPosition());
  Nil(retSlot);
}

void DQueueVo(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr || p->mpBody == nullptr || !ArgIs(nArgs, 1, VM::TYPE_USERDATA)) return;
  Player_VoPlay(p->GetPosition(), p, p->mpBody->mpVOLookupTable, VM::Word(nArgs, 1), nullptr, 0, 1);
  Nil(retSlot);
}

void DPerson(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  PlayerScript::ReturnTable(retSlot, p->mpBody != nullptr ? p->mpBody->GetTalmyrTable() : nullptr);
}

// ---- items, abilities, slots ----

void DEquipItem(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  u32 item = kHand;
  if (ArgIs(nArgs, 1, VM::TYPE_TABLE)) {
    auto* object =
        static_cast<ComponentContainer*>(TalmyrObject::GetThis(VM::Arg(nArgs, 1), ComponentContainer::kTalmyrTypeId));
    if (object == nullptr) return;
    if (p->mpBody != nullptr) p->mpBody->DoItemEquip(object);
    item = object->mvId;
    p->mbItemInHand = 1;
    p->mbScriptedItem = 1;
  } else if (ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    item = VM::Word(nArgs, 1);
    if (p->mpBody != nullptr) p->mpBody->DoItemEquip(item);
    p->mbItemInHand = 1;
    p->mbScriptedItem = 1;
  } else if (ArgIs(nArgs, 1, VM::TYPE_NIL)) {
    p->mbItemInHand = static_cast<s8>(p->mpBody != nullptr ? p->mpBody->DoItemEquip(0u) : 0);
    p->mbScriptedItem = 0;
    p->mnStoredCarriedObject = 0;
  } else {
    VM::Assert(0, "1st arguemnt needs to be an component container or userdata\n");
    return;
  }
  Player::NotifyEquip(item, true);
  Nil(retSlot);
}

void DEnableAbility(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  if (nArgs != 2 && nArgs != 3) {
    VM::Error("Error: Expected 1 or 2 parameters! ***\n");
    return;
  }
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA) || (nArgs == 3 && !IsBool(nArgs, 2))) {
    VM::Error("Error: Syntax is player:enableability(type, true/false) ***\n");
    return;
  }
  const int index = AbilityIndex(VM::Word(nArgs, 1));
  if (index < 0) {
    VM::Error("Error: Ability tpye is not found. ***\n");
    return;
  }
  p->SetAbility(index, VM::Bool(nArgs, 2, true));
  Nil(retSlot);
}

void DIsAbilityEnabled(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("Error: Syntax is player:isabilityenabled(type) ***\n");
    return;
  }
  const int index = AbilityIndex(VM::Word(nArgs, 1));
  if (index < 0) {
    VM::Error("Error: Ability tpye is not found. ***\n");
    return;
  }
  VM::ReturnBool(retSlot, p->HasAbility(index) ? 1 : 0);
}

void DEnableInventorySlot(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::Assert(ArgIs(nArgs, 1, VM::TYPE_NUMBER) ? 1 : 0,
             "ERROR - Argument is not a number. Syntax is player:enableinventoryslot(<number>)\n");
  const int n = ArgIs(nArgs, 1, VM::TYPE_NUMBER) ? VM::NumberToInt(VM::Number(nArgs, 1)) : -1;
  if (n < 0 || n > 2) {
    VM::Error("ERROR - Argument should be either 0, 1 or 2.");
    return;
  }
  p->mbInventorySlot1 = n >= 1 ? 1 : 0;
  p->mbInventorySlot2 = n == 2 ? 1 : 0;
  Nil(retSlot);
}

void SetMovementLocked(int retSlot, bool locked) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  p->mbMovementLocked = locked ? 1 : 0;
  Nil(retSlot);
}
void DLockMovement(int, int retSlot) { SetMovementLocked(retSlot, true); }
void DUnlockMovement(int, int retSlot) { SetMovementLocked(retSlot, false); }

// ---- attaching, animation ----

void DAttach(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::Assert(ArgIs(nArgs, 1, VM::TYPE_USERDATA) ? 1 : 0,
             "*** DAttach - Error, syntax is player:attach('object_name') ***\n");
  if (nArgs > 2) {
    VM::Assert(IsBool(nArgs, 2) ? 1 : 0,
               "*** DAttach - Error, syntax is player:attach('object_name', bUseOrientation) ***\n");
  }
  if (nArgs > 3) {
    VM::Assert(IsBool(nArgs, 3) ? 1 : 0,
               "*** DAttach - Error, syntax is player:attach('object_name', bUseOrientation, bUseVelocity) ***\n");
  }
  if (nArgs > 4) {
    VM::Assert(IsBool(nArgs, 4) ? 1 : 0,
               "*** DAttach - Error, syntax is player:attach('object_name', bUseOrientation, bUsePerpendicular) ***\n");
  }
  const u32 id = nArgs > 1 ? VM::Word(nArgs, 1) : 0u;
  ComponentContainer* object = ComponentContainerMgr::FindContainer(id);
  if (object == nullptr) {
    // A name that finds no object is reported; there is nothing to attach to.
    Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
    VM::Error(
        "*** DAttach - Error, Object '%s' not found. If this is a marker, make sure you assigned root|marker or "
        "other components to it.\n",
        names != nullptr ? names->Get(Halvoran::Crc32::FromValue(id)) : "?");
    return;
  }
  if (p->mpBody != nullptr) {
    p->mpBody->DoAttach(object, VM::Bool(nArgs, 2) ? 1 : 0, VM::Bool(nArgs, 3) ? 1 : 0, nullptr);
  }
  if (nArgs > 4) SetFlag(p->mpBody, kUpperAttachPerpendicular, VM::Bool(nArgs, 4));
  Nil(retSlot);
}

void DDetach(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  if (p->mpBody != nullptr) p->mpBody->DoDetach();
  Nil(retSlot);
}

// (component table): the player takes control of an animation control and
// drives it in mode 6 from the next update, letting go of a control it held
// before (or of the slingshot). Anything but a live animation control (or a
// player without a body) is refused with a script error.
void DUseAnimationControl(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  auto* component = nArgs > 1 ? static_cast<Component*>(TalmyrObject::GetThis(VM::Arg(nArgs, 1), Component::kTalmyrTypeId))
                              : nullptr;
  const PlayerObjectHooks* hooks = Player_ObjectHooks();
  PlayerAnimControlInfo info;
  if (component == nullptr || p->mpBody == nullptr || hooks == nullptr || hooks->animControlOf == nullptr ||
      hooks->animControlStart == nullptr || !hooks->animControlOf(component, &info)) {
    VM::Error("Error, syntax is player:useanimationcontrol(animationcontrolcomponent)\n");
    return;
  }
  p->UseAnimControl(component);
  Nil(retSlot);
}

void DChangeAnimTable(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  const u32 table = ArgIs(nArgs, 1, VM::TYPE_USERDATA) ? VM::Word(nArgs, 1) : (p->mpDesc != nullptr ? p->mpDesc->animdesc.get() : 0u);
  if (p->mpBody != nullptr) p->mpBody->ChangeAnimTable(static_cast<int>(table));
  Nil(retSlot);
}

// Only a function (or nil) becomes the body's lookup: anything else would
// be called as one.
void DChangeVoLookupTable(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr || p->mpBody == nullptr) return;
  if (ArgIs(nArgs, 1, VM::TYPE_NIL)) {
    p->mpBody->ChangeVOLookupTable(nullptr);
  } else if (VM::VMObject* fn = VM::Function(nArgs, 1)) {
    p->mpBody->ChangeVOLookupTable(fn);
  } else {
    VM::Error("Error, syntax is player:changevolookuptable(function)\n");
    return;
  }
  Nil(retSlot);
}

// ---- input callback, health, flashlight ----

void DSetInputCb(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  if (ArgIs(nArgs, 1, VM::TYPE_NIL)) {
    Player::SetScriptCallback(&p->mpInputCallback, nullptr);
  } else if (VM::VMObject* fn = VM::Function(nArgs, 1)) {
    Player::SetScriptCallback(&p->mpInputCallback, fn);
  }
  if (ArgIs(nArgs, 2, VM::TYPE_NUMBER)) p->mnEdgeSuppressionFrames = VM::NumberToInt(VM::Number(nArgs, 2));
  Nil(retSlot);
}

void DGetHealth(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::ReturnNumber(retSlot, p->mpBody != nullptr ? p->mpBody->mfHealth : 0.0f);
}

void DGetFlashlightMeter(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::ReturnNumber(retSlot, p->mfFlashlightMeter);
}

void DAddFlashlightMeter(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  if (!ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    VM::Error("*** DAddFlashlightMeter - Error, syntax is player:addflashlightmeter(amount) ***\n");
    return;
  }
  const float before = p->mfFlashlightMeter;
  p->mfFlashlightMeter = std::min(1.0f, before + VM::Number(nArgs, 1));
  if (p->mpBody != nullptr) p->mpBody->SetFlashlightHalo(p->mfFlashlightMeter);
  VM::ReturnNumber(retSlot, before);
}

void DSetMeterChangedCallback(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  if (ArgIs(nArgs, 1, VM::TYPE_NIL)) {
    Player::SetScriptCallback(&p->mpMeterCallback, nullptr);
  } else if (VM::VMObject* fn = VM::Function(nArgs, 1)) {
    Player::SetScriptCallback(&p->mpMeterCallback, fn);
  } else {
    VM::Error("Error, syntax is player:setflashlightmeterchangedcallback(function)\n");
    return;
  }
  Nil(retSlot);
}

void DIsFlashlightOn(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::ReturnBool(retSlot, p->mpBody != nullptr && p->mpBody->mnFlashlightStep == 1 ? 0 : 1);
}

// ---- slingshot ----

void DSlingshotMode(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  if (nArgs < 2 || nArgs > 4) {
    VM::Assert(0, "Player::slingshotmode(true/false, callback(optional))");
    return;
  }
  VM::Assert(IsBool(nArgs, 1) ? 1 : 0, "Player::slingshotmode(): param 1 (turn on/off) must be a true/false");
  if (nArgs >= 3) {
    const bool fn = ArgIs(nArgs, 2, VM::TYPE_FUNCTION);
    VM::Assert(fn || IsBool(nArgs, 2) ? 1 : 0, "Player::slingshotmode(): param 2 must be function or bool");
    if (nArgs == 4) {
      VM::Assert(ArgIs(nArgs, 3, VM::TYPE_FUNCTION) ? 1 : 0, "Player::slingshotmode(): param 3 must be function");
      Player::SetScriptCallback(&p->mpSlingshotCallback, VM::Function(nArgs, 3));
    }
    if (fn) {
      Player::SetScriptCallback(&p->mpSlingshotCallback, VM::Function(nArgs, 2));
    } else if (IsBool(nArgs, 2)) {
      p->mbQuickReturn = VM::Bool(nArgs, 2) ? 1 : 0;
    }
  }
  const bool on = VM::Bool(nArgs, 1);
  const PlayerMgr* mgr = PlayerMgr::mpPlayerMgr;
  const bool waiting = mgr != nullptr && mgr->mbSwitchWaitingForFade != 0;
  bool result = false;
  if (!on && p->mnMode == Player::kModeSlingshot && !waiting) {
    p->mnSlingshotRequest = 3;
    result = true;
  } else if (on && p->mnMode != Player::kModeSlingshot && !waiting) {
    p->mnSlingshotRequest = 2;
    p->mbItemInHand = 1;
    if (p->mpBody != nullptr) p->mpBody->DoItemEquip(kSlingshotItem);
    p->mbMovementLocked = 1;
    Player::NotifyEquip(kSlingshotItem, true);
    result = true;
  }
  VM::ReturnBool(retSlot, result ? 1 : 0);
}

void DSetSlingshotAimPos(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  const bool x = ArgIs(nArgs, 1, VM::TYPE_NUMBER), y = ArgIs(nArgs, 2, VM::TYPE_NUMBER);
  VM::Assert(x && VM::Number(nArgs, 1) >= 0.0f && VM::Number(nArgs, 1) <= 1.0f ? 1 : 0,
             "player:SetSlingShotAimPos(posx, posy) : invalid input for param1, should be a number within 0.0f to 1.0f");
  VM::Assert(y && VM::Number(nArgs, 2) >= 0.0f && VM::Number(nArgs, 2) <= 1.0f ? 1 : 0,
             "player:SetSlingShotAimPos(posx, posy) : invalid input for param2, should be a number within 0.0f to 1.0f");
  if (x) p->mfAimX = VM::Number(nArgs, 1);
  if (y) p->mfAimY = VM::Number(nArgs, 2);
  Nil(retSlot);
}

// ---- balance ----

void DBalanceMode(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  VM::Assert(p != nullptr ? 1 : 0, "player:balancemode() : invalid pointer");
  if (p == nullptr) return;
  p->mbBalanceLocked = 1;
  if (nArgs < 2 || nArgs > 8) {
    VM::Assert(0, "Player::balancemode(): Wrong param count!");
    return;
  }
  // In any other mode (a box carried, a ledge, an aim) the request is refused
  // and the mode in hand goes on untouched. The answer says whether it was
  // taken: a script that asks whenever the player steps somewhere (the
  // beam's) expects the refusal, which is no script error and no failure:
  // the developer's details note it in words that report none.
  const bool personState = p->mnMode == Player::kModeNormal || p->mnMode == Player::kModeBalance;
  if (!personState) {
    OSReportDetail("player:balancemode(): asked in mode %d, not the person state; the mode in hand goes on\n",
                   static_cast<int>(p->mnMode));
    VM::ReturnBool(retSlot, 0);
    return;
  }
  VM::Assert(IsBool(nArgs, 1) ? 1 : 0, "Player::balancemode(): param 1 (turn on/off) must be a true/false");
  // A body in its jump or falling has left the ground: a balance asked for
  // then (the beam's script asks as the feet cross its end, and a jump's
  // first frames are still low) is turned down in the same quiet way, and
  // the jump goes on.
  if (VM::Bool(nArgs, 1) && p->mpBody != nullptr &&
      (p->mpBody->mnState == kPsJump || p->mpBody->mnState == kPsAir)) {
    OSReportDetail("player:balancemode(): asked in the air (body state %d); the jump or the fall goes on\n",
                   static_cast<int>(p->mpBody->mnState));
    VM::ReturnBool(retSlot, 0);
    return;
  }
  float speed = 0.5f;
  u32 spline = 0;
  int struggle = 0;
  VM::VMObject* fns[3] = {nullptr, nullptr, nullptr};
  if (nArgs > 2) {
    VM::Assert(ArgIs(nArgs, 2, VM::TYPE_NUMBER) ? 1 : 0, "Player::balancemode(): param 2 (move speed) must be a number");
    if (ArgIs(nArgs, 2, VM::TYPE_NUMBER)) speed = VM::Number(nArgs, 2);
  }
  if (nArgs > 3) {
    VM::Assert(ArgIs(nArgs, 3, VM::TYPE_USERDATA) ? 1 : 0, "Player::balancemode(): param 3 (spline id) must be a crc32");
    spline = VM::Word(nArgs, 3);
  }
  if (nArgs > 4) {
    VM::Assert(IsBool(nArgs, 4) ? 1 : 0, "Player::balancemode(): param 2 (need to struggle) must be a true/false");
    struggle = VM::Bool(nArgs, 4) ? 1 : 0;
  }
  static const char* const kFnMessages[3] = {"Player::balancemode(): param 6 (starthangingcb) must be a function",
                                             "Player::balancemode(): param 7 (startstrugglingcb) must be a function",
                                             "Player::balancemode(): param 7 (failanimdonecb) must be a function"};
  for (int i = 0; i < 3 && 5 + i < nArgs; ++i) {
    fns[i] = VM::Function(nArgs, 5 + i);
    VM::Assert(fns[i] != nullptr ? 1 : 0, kFnMessages[i]);
  }
  PersonSim* body = p->mpBody;
  const bool hanging = body != nullptr && body->mnState == kStateHanging;
  if (VM::Bool(nArgs, 1)) {
    p->mnMode = Player::kModeBalance;
    // The hanging, struggling and fall functions: the body calls them when
    // it loses its balance, starts to struggle and has fallen.
    if (body != nullptr) body->DoBalance(speed, static_cast<int>(spline), struggle, fns[0], fns[1], fns[2]);
    if (!hanging) SetFlag(body, kUpperBalanceFacing, false);
    SetFlag(body, kLowerSmoothTurn, false);
    if (body != nullptr) body->SetCurrentBalancePos(RandomBalance());
  } else {
    p->LeaveBalance();
  }
  p->mnState = 0;
  p->mfBalanceValue = 0.0f;
  VM::ReturnBool(retSlot, 1);
}

void DBalanceUserAnim(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  VM::Assert(p != nullptr ? 1 : 0, "player:balanceuseranim() : invalid pointer");
  if (p == nullptr) return;
  VM::Assert(p->mnMode == Player::kModeNormal || p->mnMode == Player::kModeBalance ? 1 : 0,
             "player:balancemode() : For more safety, player needs to be in person state!!");
  VM::Assert(ArgIs(nArgs, 1, VM::TYPE_USERDATA) ? 1 : 0,
             "player:balanceuseranim('animation') : animation needs to be userdata");
  if (p->mpBody != nullptr) p->mpBody->mnBalanceUserAnim = static_cast<s32>(nArgs > 1 ? VM::Word(nArgs, 1) : 0u);
  Nil(retSlot);
}

void DBalanceLocked(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  VM::Assert(p != nullptr ? 1 : 0, "player:balancelocked() : invalid player pointer");
  if (p == nullptr) return;
  VM::Assert(IsBool(nArgs, 1) ? 1 : 0, "player:balancelocked() : argument needs to be boolean");
  p->mbBalanceLocked = VM::Bool(nArgs, 1) ? 1 : 0;
  Nil(retSlot);
}

void DGetBalanceValue(int, int retSlot) {
  Player* p = ThisPlayer();
  VM::Assert(p != nullptr ? 1 : 0, "player:getbalancevalue() : invalid pointer");
  if (p == nullptr || p->mnMode != Player::kModeBalance) return;
  VM::ReturnNumber(retSlot, (p->mfBalanceValue + 1.0f) * 0.5f);
}

void DAddBalanceValue(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  VM::Assert(p != nullptr ? 1 : 0, "player:addbalancevalue() : invalid pointer");
  if (p == nullptr) return;
  VM::Assert(ArgIs(nArgs, 1, VM::TYPE_NUMBER) ? 1 : 0, "player:addbalancevalue() : invalid input, should be a number");
  if (p->mnMode == Player::kModeBalance && ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
    p->mfBalanceValue = std::clamp(p->mfBalanceValue + VM::Number(nArgs, 1), -1.0f, 1.0f);
  }
  Nil(retSlot);
}

void DSetBalanceStruggleFinished(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  VM::Assert(p != nullptr ? 1 : 0, "player:setbalancestrugglefinished() : invalid pointer");
  if (p == nullptr) return;
  VM::Assert(IsBool(nArgs, 1) ? 1 : 0,
             "player:setbalancestrugglefinished(true/false) : invalid input, should be a bool");
  if (p->mnMode == Player::kModeBalance) {
    if (p->mpBody != nullptr) p->mpBody->SetBalanceStruggleFinished(VM::Bool(nArgs, 1) ? 1 : 0);
    p->mfBalanceValue = RandomBalance();
    if (p->mpBody != nullptr) p->mpBody->SetCurrentBalancePos(p->mfBalanceValue);
  }
  Nil(retSlot);
}

// ---- journal ----

void DAddJournal(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr || !ArgIs(nArgs, 1, VM::TYPE_USERDATA) || !ArgIs(nArgs, 2, VM::TYPE_USERDATA)) return;
  const Player::JournalEntry entry{VM::Word(nArgs, 1), VM::Word(nArgs, 2)};
  const bool repeat = p->mnJournal > 0 && p->maJournal[p->mnJournal - 1].objective == entry.objective &&
                      p->maJournal[p->mnJournal - 1].description == entry.description;
  // A full journal keeps the entries it has.
  if (!repeat && p->mnJournal < Player::kMaxJournal) p->maJournal[p->mnJournal++] = entry;
  Nil(retSlot);
}

void DDeleteJournal(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  for (Player::JournalEntry& e : p->maJournal) e = {};
  p->mnJournal = 0;
  Nil(retSlot);
}

void DGetNumJournalEntries(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::ReturnNumber(retSlot, static_cast<float>(p->mnJournal));
}

// An index outside the entries in use gives nil.
template <bool kDescription>
void DGetJournal(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr || !ArgIs(nArgs, 1, VM::TYPE_NUMBER)) return;
  const int i = VM::NumberToInt(VM::Number(nArgs, 1));
  if (i < 0 || i >= p->mnJournal) {
    Nil(retSlot);
    return;
  }
  const Player::JournalEntry& e = p->maJournal[i];
  PlayerScript::ReturnUserdata(retSlot, kDescription ? e.description : e.objective);
}

// ---- jar, strafe, attacks ----

void DIsJarOut(int, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  // The jar is out while the body's flashlight shines (its carried light is in use).
  const bool out = p->mpBody != nullptr && (p->mpBody->mnFlags & kPsfFlashlightOn) != 0;
  VM::ReturnBool(retSlot, out ? 1 : 0);
}

void DKeepJarInCutscene(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::Assert(IsBool(nArgs, 1) ? 1 : 0, "player:keepjarincutscene() : param 1 must be a bool");
  p->mnKeepJarInCutscene = VM::Bool(nArgs, 1) ? 1u : 0u;
  Nil(retSlot);
}

void DStrafeMovement(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::Assert(IsBool(nArgs, 1) ? 1 : 0, "player:StafeMovement(true/false) : invalid input, should be a bool");
  const bool on = VM::Bool(nArgs, 1);
  p->mbStrafe = on ? 1 : 0;
  SetFlag(p->mpBody, kLowerStrafe, on);
  SetFlag(p->mpBody, kLowerSmoothTurn, !on);
  Nil(retSlot);
}

// The first node of the combo graph with the attack's id gets the flag (true
// unless a second argument says otherwise); it is saved with the game record.
void DUnlockAttack(int nArgs, int retSlot) {
  Player* p = ThisPlayer();
  if (p == nullptr) return;
  VM::Assert(nArgs <= 3 ? 1 : 0, "player:unlockattack(attackdefinition) : too many parameters passed\n");
  const bool isId = ArgIs(nArgs, 1, VM::TYPE_USERDATA);
  VM::Assert(isId ? 1 : 0,
             "player:unlockattack(attackdefinition) : invalid input for param1, should be a CRC for an attack "
             "definition\n");
  bool unlocked = true;
  bool valid = isId && nArgs <= 3;
  if (nArgs > 2) {
    VM::Assert(IsBool(nArgs, 2) ? 1 : 0, "player:unlockattack(attackdefinition, true/false) : 2nd param must be a bool\n");
    valid = valid && IsBool(nArgs, 2);
    unlocked = VM::Bool(nArgs, 2);
  }
  if (valid && !p->UnlockAttack(VM::Word(nArgs, 1), unlocked)) {
    VM::Assert(0, "player:unlockattack(attackdefinition) : attackdefinition is not being used by the player\n");
  }
  Nil(retSlot);
}

void AddPlayerFunctions(VM::VMObject* t) {
  static const NativeClass::Function kRows[] = {
      {"position", "player_position", 1, DPosition},
      {"playvo", "play_voiceover", -1, DPlayVo},
      {"playvo_ex", "play_voiceover_ex", -1, DPlayVoEx},
      {"flushvo", "flush_voiceover", 1, DFlushVo},
      {"queuevo", "queue_voiceover", -1, DQueueVo},
      {"person", "player_person", 1, DPerson},
      {"equipitem", "player_equipitem", 2, DEquipItem},
      {"enableability", "player_enableability", -1, DEnableAbility},
      {"isabilityenabled", "player_isabilityenabled", 2, DIsAbilityEnabled},
      {"enableinventoryslot", "player_enableinventoryslot", 2, DEnableInventorySlot},
      {"lockmovement", "player_lockmovement", 1, DLockMovement},
      {"unlockmovement", "player_unlockmovement", 1, DUnlockMovement},
      {"attach", "player_attach", -1, DAttach},
      {"detach", "player_detach", 1, DDetach},
      {"useanimationcontrol", "player_useanimationcontrol", 2, DUseAnimationControl},
      {"changeanimtable", "player_changeanimtable", 2, DChangeAnimTable},
      {"changevolookuptable", "player_changevolookuptable", 2, DChangeVoLookupTable},
      {"setinputcb", "player_setinputcb", -1, DSetInputCb},
      {"gethealth", "player_gethealth", 1, DGetHealth},
      {"getflashlightmeter", "player_getflashlightmeter", 1, DGetFlashlightMeter},
      {"addflashlightmeter", "player_addflashlightmeter", 2, DAddFlashlightMeter},
      {"slingshotmode", "player_slingshotmode", -1, DSlingshotMode},
      {"balancemode", "player_balancemode", -1, DBalanceMode},
      {"balanceuseranim", "player_balanceuseranim", 2, DBalanceUserAnim},
      {"balancelocked", "player_balancelocked", 2, DBalanceLocked},
      {"getbalancevalue", "player_getbalancevalue", 1, DGetBalanceValue},
      {"addbalancevalue", "player_addbalancevalue", 2, DAddBalanceValue},
      {"setbalancestrugglefinished", "player_setbalancestrugglefinished", 2, DSetBalanceStruggleFinished},
      {"setflashlightmeterchangedcallback", "player_setflashlightmeterchangedcallback", 2, DSetMeterChangedCallback},
      {"isflashlighton", "player_isflashlighton", 1, DIsFlashlightOn},
      {"addjournal", "player_addjournal", 3, DAddJournal},
      {"deletejournal", "player_deletejournal", 1, DDeleteJournal},
      {"getnumjournalentries", "player_getnumjournalentries", 1, DGetNumJournalEntries},
      {"getjournalobjective", "player_getjournalobjective", 2, DGetJournal<false>},
      {"getjournaldescription", "player_getjournaldescription", 2, DGetJournal<true>},
      {"isjarout", "player_isjarout", 1, DIsJarOut},
      {"keepjarincutscene", "player_keepjarincutscene", 2, DKeepJarInCutscene},
      {"strafemovement", "player_strafemovement", 2, DStrafeMovement},
      {"setslingshotaimpos", "player_setslingshotaimpos", 3, DSetSlingshotAimPos},
      {"unlockattack", "player_unlockattack", -1, DUnlockAttack},
  };
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == 40);
  NativeClass::AddFunctions(t, kRows);
}

}  // namespace

VM::VMObject* Player::GetTalmyrClass() { return NativeClass::Table(&Player_pClassTable, AddPlayerFunctions); }

void Player::ReleaseTalmyrClass() { NativeClass::Release(&Player_pClassTable); }

void Player::SetScriptCallback(VM::VMObject** slot, VM::VMObject* fn) {
  if (*slot == fn) return;
  if (*slot != nullptr && VM::IsCreated() && VM::CheckObject(*slot) != nullptr) VM::UnlockObject(*slot);
  *slot = fn;
  if (fn != nullptr) VM::LockObject(fn);
}

void Player::NotifyEquip(u32 itemId, bool delayed) {
  if (!VM::IsCreated()) return;
  const VM::VarType* fn = VM::GetVar(kEquipNotification);
  if (fn == nullptr || fn->type != VM::TYPE_FUNCTION) return;
  const int base = VM::mnSafeStackIndex;
  VM::SetUserdata(&VM::mpStack[base], itemId);
  if (delayed) {
    DScriptMgr::DelayedCall(kEquipNotification, 1, base);
  } else {
    VM::Call(kEquipNotification, base, 1, -1);
  }
}

void Player::CallInputCallback(Input* input, float dt) {
  if (!VM::IsCreated() || VM::CheckObject(mpInputCallback) == nullptr) return;
  // Without a table of its own (under a modal menu, which takes the presses;
  // a remote gone) the callback reads one with nothing pressed.
  VM::VMObject* table = input != nullptr ? InputMgr::GetPlayerScriptInput(input) : nullptr;
  if (table == nullptr) table = InputMgr::GetIdleScriptInput();
  const int base = VM::mnSafeStackIndex;
  if (table != nullptr) {
    VM::SetTable(&VM::mpStack[base], table);
  } else {
    VM::SetNil(&VM::mpStack[base]);
  }
  VM::SetNumber(&VM::mpStack[base + 1], dt);
  VM::Call(mpInputCallback, base, 2, -1);
}
