// The player's frame step: bind the input, scan the interaction listener,
// work out whether the controls are locked, run the control mode and the
// tail that starts interactions, then keep the listeners on the body and
// note the body's velocity. The ledges are in playerledges.cpp, the
// interaction scan and tail in playerinteractions.cpp, the push-box,
// animation-control and put-away modes and the carried items in
// playermodes.cpp, the slingshot in playerslingshot.cpp.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "character/personsim.h"
#include "character/personsimflags.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"
#include "player/basecamera.h"
#include "player/player.h"
#include "player/playerdesc.h"
#include "entity/componentcontainer.h"
#include "player/playerhooks.h"
#include "player/playerinput.h"
#include "player/playerinputmgr.h"
#include "player/playeritems.h"
#include "render/rendermgr.h"
#include "player/playermgr.h"
#include "core/input.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "script/vmglobals.h"

namespace {

using playeritems::kHandItem;
using playeritems::kUserBitNoDamage;

constexpr f32 kListenerRaise = 1.0f;

}  // namespace

// A menu's presses go to the menu only: the player behind it is held.
bool Player::IsLocked() const {
  return Player_CutsceneWithoutControl() || mbMovementLocked != 0 || mpBody->mnState == kPsDizzy ||
         Player_InterfaceHoldsControls();
}

void Player::Update(Input* input, float dt) {
  if (mpBody == nullptr) return;
  if (PlayerInput* bound = PlayerInputMgr::GetPlayerInput(input); bound != mpInput) {
    mpInput = bound;
    mpBody->mpInput = bound;
  }
  // The script's input callback sees the controller's script table first;
  // under a modal menu, which takes the presses, a table with nothing pressed.
  if (mpInputCallback != nullptr) CallInputCallback(Player_InterfaceHoldsControls() ? nullptr : input, dt);
  if (mnEdgeSuppressionFrames > 0 && input != nullptr) {
    Input_ClearEdge(input);
    --mnEdgeSuppressionFrames;
  }
  mfMeterDrainDelay -= dt;
  mfDt = dt;
  if (mnMode != kModeAnimControl) mpAnimControl = nullptr;
  if (mnMode != kModePushBox && mnMode != kModePutAway) mpPushBox = nullptr;
  mnPrompts = 0;
  ScanInteractions();
  FeelTriggerTags();

  const bool cutsceneWithoutControl = Player_CutsceneWithoutControl();
  // The body's own barks keep quiet while a scripted line of the player plays.
  mpBody->SetDontPlayVO(!cutsceneWithoutControl && Player_VoPlaying(&mpBody->mvPos) ? 1 : 0);
  mfMaxHealth = mpBody->mfMaxHealth;
  const bool locked = IsLocked();
  if (locked) {
    mpBody->mnFlags |= kPsfPlayerLocked;
  } else {
    mpBody->mnFlags &= ~kPsfPlayerLocked;
  }
  if (Player_CutscenePlaying()) StopFlashlightSound();

  if (cutsceneWithoutControl) {
    UpdateCutscene();
    mpBody->UpdateShadowMap();
  } else {
    if ((Player_OverlayUserBits() & kUserBitNoDamage) != 0) {
      mpBody->mnFlags |= kPsfSpawning;
    } else {
      mpBody->mnFlags &= ~kPsfSpawning;
    }
    // Under a modal menu every mode but the normal one (which its lock
    // holds) stands as it is: the menu takes the presses and the stick.
    const int mode = mnMode != kModeNormal && Player_InterfaceHoldsControls() ? kModeMenuHeld : mnMode;
    switch (mode) {
      case kModeMenuHeld:
        HoldModeUnderMenu();
        break;
      case kModeNormal:
        UpdateModeNormal(locked);
        break;
      case kModeHeld:
        mpBody->SetAngle(mfFacingAngle, 1);
        break;
      case kModeSlingshot:
        UpdateModeSlingshot();
        break;
      case kModeLedge:
        UpdateModeLedge();
        break;
      case kModePushBox:
        UpdateModePushBox(locked);
        break;
      case kModeAnimControl:
        UpdateModeAnimControl();
        break;
      case kModePutAway:
        UpdateModePutAway();
        break;
      case kModeSplineRace:
        UpdateModeSplineRace();
        break;
      case kModeBalance:
        UpdateModeBalance();
        break;
      default:
        break;  // modes 1 and 2 have no handler
    }
    UpdateInteractionTail(locked);
  }
  UpdateEndOfFrame();
}

void Player::HoldModeUnderMenu() {
  const V_t still{0, 0, 0};
  // A balance or a ledge holds its move in the body, which goes on with the
  // move it was given in the first frame after: the frame a menu closes in
  // leaves the player where the menu found him, his pace on the beam as it
  // was, and what he climbs onto a ledge into as it would have been.
  if (!mpBody->IsHeldInPlace()) mpBody->SetMoveDirection(&still);
  mpBody->mnFlags &= ~kPsfStickInput;
  mpBody->UpdateShadowMap();
}

void Player::FeelTriggerTags() {
  const u32 rumbleBit = TriggerMgr::ParseCollisionFilterStr("rumble");
  const u32 shakeBit = TriggerMgr::ParseCollisionFilterStr("camerashake");
  for (int i = 0; i < mnInteractionTriggers && i < kMaxTriggers; ++i) {
    TriggerComponent* trigger = mapInteractionTriggers[i];
    if (trigger == nullptr) continue;
    if ((trigger->mvActiveFilter & rumbleBit) != 0u && mpInput != nullptr) {
      const float strength = Player_RumbleStrength(trigger->GetOwner(), &mpBody->mvPos);
      if (strength >= 0.0f) mpInput->Rumble(kTagRumbleTime, strength);
    }
    // A shake switched off still tags its trigger and hands the camera 0, 0.
    float strength = 0.0f;
    float time = 0.0f;
    BaseCamera* camera = PlayerMgr::GetBaseCamera();
    if ((trigger->mvActiveFilter & shakeBit) != 0u && camera != nullptr &&
        Player_CameraShake(trigger->GetOwner(), &strength, &time)) {
      camera->SetShake(strength, time);
    }
  }
}

void Player::UpdateCutscene() {
  const V_t still{0, 0, 0};
  mpBody->SetMoveDirection(&still);
  mpBody->mnFlags |= kPsfSpawning;
  mfFacingAngle = mpBody->mfAngle;
  if (mpBody->IsDead() != 0) mnMode = kModeHeld;
  // An automatic interaction still fires: the scene may lead the player into one.
  if (mnMode != kModeHeld) ActivateAutomaticInteraction();
  // The scene takes what is in hand: the slingshot is left, an item on its
  // way to the slingshot is dropped, and the jar goes unless the script keeps
  // it out.
  if (mnMode == kModeSlingshot) {
    mbQuickReturn = 1;
    mnSlingshotRequest = 3;
  } else if (mbItemInHand != 0 && mnSlingshotRequest != 0) {
    mpBody->DoItemEquip(0u);
    NotifyEquip(kHandItem, false);
    mbItemInHand = 0;
    mnSlingshotRequest = 0;
  } else if ((mpBody->mnFlags & kPsfFlashlightOn) != 0 && mnKeepJarInCutscene == 0u) {
    mpBody->DoItemEquip(0u);
    NotifyEquip(kHandItem, false);
    mpBody->CarryObjectQuickRelease();
  }
}

void Player::UpdateModeNormal(bool locked) {
  const int bodyState = mpBody->mnState;
  if (locked || bodyState == kPsLand || bodyState == kPsDizzy || mbStrafe != 0) {
    mfFacingAngle = mpBody->mfAngle;
  } else {
    mpBody->SetAngle(mfFacingAngle, 1);
  }
  UpdateJump(locked);
  UpdateSteering();
  if (!locked) {
    if (mpBody->mnState != kPsAttack) mbAutoAimTurning = 0;
    UpdateFlashlight();
    UpdateLedgeGrab();
    UpdateItems();
    UpdateAttack();
    if (mpInput != nullptr && mpInput->mbCameraTap != 0) PlayerMgr::CameraReset(1);
  }
  // A slingshot request is taken while locked too: taking up the slingshot
  // locks the player's movement.
  EnterSlingshotRequest();
  // A locked player fidgets as well: a script that holds the player still
  // gets the idle animations of a player who lets go of the controller.
  UpdateRandomIdle();
  if (mpBody->IsDead() != 0) mnMode = kModeHeld;
  if (mpBody->mpCarry == nullptr && mpBody->mnState != kPsInteract) {
    ReequipStored();
    mpPendingInteraction = nullptr;
  }
  UpdateLedgeInReach();
  mpBody->UpdateShadowMap();
}

// An attack on the ground with nothing carried; once it starts, the body
// turns toward the nearest target of the target listener within the
// auto-aim range (standing), or the nearest one ahead (moving).
void Player::UpdateAttack() {
  const int state = mpBody->mnState;
  if (state == kPsAir || state == kPsJump || mpBody->mpCarry != nullptr || !HasAbility(kAbilityAttack)) return;
  if (mpInput == nullptr || AttemptAttack(mpInput->mpInput) == 0) return;
  const V_t& at = mpBody->mvPos;
  const V_t& vel = mpBody->mvVel;
  const bool standing = vel.x * vel.x + vel.y * vel.y + vel.z * vel.z < 1.0f;
  const f32 forwardX = std::cos(mpBody->mfAngle);
  const f32 forwardZ = std::sin(mpBody->mfAngle);
  const f32 range = mpDesc->AttackAutoAimRange;
  f32 best = range * range;
  bool found = false;
  V_t aim{0, 0, 0};
  for (int i = 0; i < mnTargets && i < kMaxTriggers; ++i) {
    if (mapTargets[i] == nullptr) continue;
    const V_t p = mapTargets[i]->GetOwner()->GetWorldPosition();
    const V_t d{p.x - at.x, p.y - at.y, p.z - at.z};
    const f32 distance = d.x * d.x + d.y * d.y + d.z * d.z;
    if (distance >= best) continue;
    if (!standing && d.x * forwardX + d.z * forwardZ <= 0.0f) continue;
    best = distance;
    aim = d;
    found = true;
  }
  if (!found) return;
  mfAimAngle = std::atan2(aim.z, aim.x);
  mbAutoAimTurning = 1;
}

// A jump while already jumping is the double jump, which needs its own ability.
void Player::UpdateJump(bool locked) {
  if (locked || mpInput == nullptr || mpInput->mbJumpPressed == 0 || !HasAbility(kAbilityJump)) return;
  if (mpBody->mnState == kPsInteract) return;
  if (mpBody->mnState == kPsJump && !HasAbility(kAbilityDoubleJump)) return;
  if (mpBody->DoJump() != 0) PlayerMgr::CameraAction(1);
}

void Player::UpdateSteering() {
  V_t move{0, 0, 0};
  V_t out{0, 0, 0};
  AdjustMovementToCameraView(move);
  // Under a modal menu or a save dialog waiting for an answer the stick is the
  // interface's, also in a frame the interface itself does not read it (a
  // question over the title's menu): the hero stands.
  if (!Player_InterfaceHoldsControls()) UpdateAngle(move, out);
  mpBody->SetMoveDirection(&out);
}

// After basetime (and a random share of variance) seconds of an untouched
// controller in the idle state, the body plays a random idle.
void Player::UpdateRandomIdle() {
  const f32 basetime = mpDesc->basetime;
  if (basetime >= 0.0f && mpInput != nullptr && mpInput->mbNoInput != 0 && mpBody->mnState == kPsIdle) {
    mfIdleTime += mfDt;
    const f32 wait = basetime + static_cast<f32>(mpDesc->variance) * 0.0001f * static_cast<f32>(std::rand() % 10001);
    if (mfIdleTime > wait) {
      mpBody->PlayRandomIdleAnim();
      mfIdleTime = 0.0f;
    }
  } else {
    mfIdleTime = 0.0f;
  }
}

void Player::UpdateEndOfFrame() {
  UpdateEnemiesNear();
  UpdateTracers(mfDt);
  const V_t& at = mpBody->mvPos;
  const V_t raised{at.x, at.y + kListenerRaise, at.z};
  for (TriggerListener* listener : {mpInteractionListener, mpTargetListener}) {
    if (listener == nullptr) continue;
    listener->mvPos = raised;
    if (listener->IsInBroadPhase()) listener->UpdateAABB();
  }
  mvLastVelocity = mpBody->mvMoveDir;
  mvPositionAfterUpdate = mpBody->mvPos;
  if (mbStopRequest != 0) {
    const V_t still{0, 0, 0};
    mpBody->SetMoveDirection(&still);
    mbStopRequest = 0;
  }
}

// The body's object and what hangs from it hear when enemies come within
// 10 m of the player and when the last of them has gone.
void Player::UpdateEnemiesNear() {
  ComponentContainer* container = mpBody->mpContainer;
  if (container == nullptr) return;
  const bool clear = Player_ClearOfEnemies(&mpBody->mvPos, kEnemiesNearRadius);
  if (!clear && mbEnemiesNear == 0) {
    mbEnemiesNear = 1;
    container->SendMsg(kMsgEnemiesNear, 1);
  } else if (clear && mbEnemiesNear != 0) {
    mbEnemiesNear = 0;
    container->SendMsg(kMsgEnemiesGone, 1);
  }
}

// The cursor and the tracers are drawn in the render pass of the frame.
void Player::Render() {
  if (mpBody != nullptr) RenderObj_AddCB(kRenderBin, 0, PlayerRenderCB, this, nullptr);
}
