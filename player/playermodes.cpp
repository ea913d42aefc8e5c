// The player's modes beside normal walking: pushing a push-box step (4),
// driving an animation control with the stick (6) and waiting until the
// carried object is put away (8) before the ledge grab, push or interaction
// that asked for empty hands; and the carried items of the normal mode.
#include "character/pathmgr.h"
#include "character/personsim.h"
#include "character/personstatelinks.h"
#include "core/input.h"
#include "player/player.h"
#include "player/playerinput.h"
#include "player/playeritems.h"
#include "player/playerobjects.h"
#include "script/dscriptmgr.h"

namespace {

using playeritems::kHandItem;
using playeritems::kSecondItem;
using playeritems::kSlingshotItem;

constexpr u32 kSlingshotKind = 0x25E2C5ACu;  // the carried object's kind "slingshot"
constexpr u32 kDirLeft = INPUT_BUTTON_LEFT;
constexpr u32 kDirRight = INPUT_BUTTON_RIGHT;

// Push-box sub-states of the player.
constexpr s8 kPushing = 10, kStopRequested = 15, kPushDone = Player::kPushBoxDone;

void Still(PersonSim& body) {
  const V_t still{0, 0, 0};
  body.SetMoveDirection(&still);
}

}  // namespace

// The name must be read before the equip of 0 empties the hands. A scripted item is not
// remembered, so an older stored name stays as it was.
void Player::PutCarriedAway() {
  if (mbScriptedItem == 0) mnStoredCarriedObject = mpBody->CarryObjectName();
  mpBody->DoItemEquip(0u);
  NotifyEquip(kHandItem, false);
}

// The second item is not taken up again, and its name stays stored; any other name is cleared once
// used, so it is equipped only once.
void Player::ReequipStored() {
  if (mnStoredCarriedObject == 0u || mnStoredCarriedObject == kSecondItem) return;
  mpBody->DoItemEquip(mnStoredCarriedObject);
  NotifyEquip(mnStoredCarriedObject, false);
  mnStoredCarriedObject = 0;
}

// A scripted item goes back where it came from once it is put away; the
// hands count as empty again once an item is handed over or exchanged.
void Player::PersonSimEventCB(void* player, int event, int item) {
  auto* p = static_cast<Player*>(player);
  switch (event) {
    case 0:
      if (static_cast<u32>(item) == kSlingshotKind) {
        p->mnSlingshotRequest = 1;
      } else {
        p->mbItemInHand = 0;
      }
      break;
    case 1:
      p->CallSlingshotCallback();
      break;
    case 2:
      // In slingshot mode the request outlives this event.
      if (p->mnMode != kModeSlingshot) p->mnSlingshotRequest = 0;
      break;
    case 3:
      p->CallSlingshotCallback();
      // Clearing the flag with the reset keeps event 4 from resetting the same object again.
      if (p->mbScriptedItem != 0 && p->mpBody != nullptr) {
        p->mpBody->CarryObjectReset();
        p->mbScriptedItem = 0;
      }
      p->StopFlashlightSound();
      break;
    case 4:
      if (p->mbScriptedItem != 0 && p->mpBody != nullptr) {
        p->mpBody->CarryObjectReset();
        p->mbScriptedItem = 0;
      }
      // While the slingshot request is 2 the hand stays marked as busy, which keeps UpdateItems
      // from starting another change.
      if (p->mnSlingshotRequest != 2) p->mbItemInHand = 0;
      break;
    default:
      break;
  }
}

// Fires once: the slot is emptied after the call is handed over, so the second of events 1 and 3
// finds nothing to call.
void Player::CallSlingshotCallback() {
  if (mpSlingshotCallback == nullptr) return;
  DScriptMgr::DelayedCall(mpSlingshotCallback, 0, 0);
  SetScriptCallback(&mpSlingshotCallback, nullptr);
}

// UpdateModePutAway hands this to DoPushBoxStep with the player as its argument. It only marks the
// end; UpdateModePushBox does the leaving at its next update.
void Player::PushBoxStepEndCB(void* player) { static_cast<Player*>(player)->mnState = kPushDone; }

// Runs from kPushing through kStopRequested to kPushDone. Between the last two nothing steers the
// body or adds a prompt: the mode waits for PushBoxStepEndCB.
void Player::UpdateModePushBox(bool locked) {
  PersonSim& body = *mpBody;
  const PlayerObjectHooks* hooks = Player_ObjectHooks();
  if (mnState == kPushing) {
    const bool actionPressed = mpInput != nullptr && mpInput->mbActionPressed != 0;
    const bool pushing = body.IsPushingBoxStep() != 0;
    // The body may refuse to stop, so the state changes only when it agrees. A press is latched in
    // mbLeavePushBox, and the stop is then asked for again each update without a new press.
    if (!HasAbility(kAbilityPushBoxStep) || mbLeavePushBox != 0 || (!locked && pushing && actionPressed)) {
      if (pushing && actionPressed) mbLeavePushBox = 1;
      if (body.StopPushingBoxStep() != 0) mnState = kStopRequested;
    }
    PlayerPushBoxInfo info;
    if (mpPushBox != nullptr && hooks != nullptr && hooks->pushBoxOf != nullptr &&
        hooks->pushBoxOf(mpPushBox, &info) != nullptr) {
      // A box tipping over an edge or falling is let go of.
      if (info.state == 3 || info.state == 4) {
        if (body.StopPushingBoxStep() != 0) mnState = kStopRequested;
      }
      if (info.state != 2 && info.state != 5 && info.pushingText != 0u) AddPrompt(info.pushingText);
    }
    V_t move{0, 0, 0};
    V_t out{0, 0, 0};
    AdjustMovementToCameraView(move);
    UpdateAngle(move, out);
    body.SetMoveDirection(&out);
  } else if (mnState == kPushDone) {
    mpPushBox = nullptr;
    // Normal mode goes on from the way the push left the body facing.
    mfFacingAngle = body.mfAngle;
    mnMode = kModeNormal;
  }
  // Tested last, so that death also overrides the normal mode set just above.
  if (body.IsDead() != 0) mnMode = kModeHeld;
  body.UpdateShadowMap();
}

// Step 100 waits for an update without the action press, so that the press which began the control
// does not also end it; 101 passes the stick on; 102 lets go at the following update.
void Player::UpdateModeAnimControl() {
  const PlayerObjectHooks* hooks = Player_ObjectHooks();
  const Input* raw = mpInput != nullptr ? mpInput->mpInput : nullptr;
  const bool actionPressed = raw != nullptr && (raw->pressed & INPUT_BUTTON_Z) != 0u;
  PlayerAnimControlInfo info;
  // True only when the hook table exists and info was filled, which is why the steps below may use
  // hooks without testing it again.
  const bool known = mpAnimControl != nullptr && hooks != nullptr && hooks->animControlOf != nullptr &&
                     hooks->animControlOf(mpAnimControl, &info);
  switch (mnAnimControlStep) {
    case 100:
      Still(*mpBody);
      if (!actionPressed) mnAnimControlStep = 101;
      break;
    case 101:
      if (known && info.interacting && info.holder == this) {
        if (actionPressed && info.actionReleases) {
          mnAnimControlStep = 102;
        } else if (hooks->animControlDirInput != nullptr && mpInput != nullptr) {
          const u32 held = raw != nullptr ? raw->held : 0u;
          // The direction buttons override the stick, left before right: left held with the stick
          // at 0.4 gives -1.
          const f32 x = (held & kDirLeft) != 0u ? -1.0f : (held & kDirRight) != 0u ? 1.0f : mpInput->mfStickX;
          hooks->animControlDirInput(mpAnimControl, x, mpInput->mfStickY);
        }
      } else {
        mnAnimControlStep = 102;
      }
      break;
    case 102:
      if (known && hooks->animControlStop != nullptr) hooks->animControlStop(mpAnimControl, this);
      mpAnimControl = nullptr;
      mnMode = kModeNormal;
      break;
    default:
      break;
  }
}

// Does nothing but hold the body still until mpCarry is null, then tries the ledge, the box and
// the interaction in that order. A grab or push step that the body refuses leaves the mode
// unchanged, so it is tried again at the next update.
void Player::UpdateModePutAway() {
  PersonSim& body = *mpBody;
  if (body.mpCarry == nullptr) {
    const PlayerObjectHooks* hooks = Player_ObjectHooks();
    PlayerPushBoxInfo info;
    PersonPushBox* box = mpPushBox != nullptr && hooks != nullptr && hooks->pushBoxOf != nullptr
                             ? hooks->pushBoxOf(mpPushBox, &info)
                             : nullptr;
    // Ledge mode 4 means no grab is waiting; it is set back to 4 only after a grab succeeds.
    if (mnLedgeMode != 4) {
      PersonLedge* ledge = mpLedge != nullptr ? mpLedge->GetPersonLedge() : nullptr;
      if (ledge != nullptr && body.GrabLedge(ledge, &mvLedgePoint, &mvLedgeNormal,
                                             static_cast<PersonSim::LedgeMode>(mnLedgeMode)) != 0) {
        mnMode = kModeLedge;
        mnLedgeMode = 4;
      }
    } else if (box != nullptr) {
      if (body.DoPushBoxStep(box, mbPushFromSameLevel, PushBoxStepEndCB, this) != 0) {
        mbLeavePushBox = 0;
        mnState = kPushing;
        mnMode = kModePushBox;
      }
    } else if (mpPendingInteraction != nullptr && (mpPendingInteraction->Flags() & 0x20u) == 0u) {
      mnMode = kModeNormal;
      body.UseInteractComponent(mpPendingInteraction, static_cast<int>(mnPendingMode));
      mpPendingInteraction = nullptr;
    } else if (body.mnState != kPsInteract) {
      ReequipStored();
      mnMode = kModeNormal;
    }
  }
  Still(body);
}

// mbItemInHand stays set until PersonSimEventCB clears it, and UpdateItems starts no other change
// meanwhile.
void Player::EquipItem(u32 item) {
  mbItemInHand = 1;
  mpBody->DoItemEquip(item);
  if (item == kSlingshotItem) mbMovementLocked = 1;
  NotifyEquip(item, false);
}

void Player::UpdateItems() {
  PersonSim& body = *mpBody;
  if (mpInput == nullptr) return;
  // The use button works the object in hand every frame it is held.
  if (mpInput->mnUseHeld != 0u) body.DoItemUse();
  // Placed after the use call, so an item can still be used while changes are barred.
  if (mbItemInHand != 0 || body.mnState == kPsInteract || mpPendingInteraction != nullptr) return;
  const bool action = mpInput->mbActionPressed != 0;
  // A scripted item is exchanged directly for an inventory item; an ordinary one must first be put
  // away with the item button.
  if (body.mpCarry != nullptr && mbScriptedItem != 0) {
    if (mbInventorySlot2 != 0 && mpInput->mbItemPressed != 0 && !action) {
      EquipItem(kSecondItem);
    } else if (mbInventorySlot1 != 0 && mpInput->mbEquipPressed != 0 && !action) {
      EquipItem(kSlingshotItem);
    }
  } else if (body.mpCarry != nullptr) {
    if (mpInput->mbItemPressed != 0) {
      body.DoItemEquip(0u);
      NotifyEquip(kHandItem, false);
      mbItemInHand = 1;
    }
  } else {
    if (mbInventorySlot1 != 0 && mpInput->mbEquipPressed != 0 && !action) EquipItem(kSlingshotItem);
    // EquipItem above sets mbItemInHand, so with both buttons pressed in one frame the slingshot
    // wins and this is skipped.
    if (mbInventorySlot2 != 0 && mpInput->mbItemPressed != 0 && !action && mbItemInHand == 0) EquipItem(kSecondItem);
  }
}
