// The player's interactions: every frame the triggers of the interaction
// listener are scanned for the nearest interaction point whose gesture is
// being made (or an automatic one), a push-box step the player faces, and an
// animation control; their prompts are listed. The tail of the frame then
// takes an animation control on the action button, fires an automatic
// interaction, and uses the best interaction point or starts pushing the box
// on a press.
#include <cmath>

#include "character/personsim.h"
#include "character/personsimflags.h"
#include "character/personstatelinks.h"
#include "core/input.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "physics/triggercomponent.h"
#include "physics/triggermgr.h"
#include "player/player.h"
#include "player/playerhooks.h"
#include "player/playermgr.h"
#include "player/playerinput.h"
#include "player/playermath.h"
#include "player/playerobjects.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "script/vmglobals.h"

namespace {

using namespace playermath;

constexpr u32 kInteractType = 0x21F5A0EAu;            // "interact"
constexpr u32 kPushBoxStepType = 0x013183B0u;         // "pushboxstep"
constexpr u32 kAnimationControlType = 0x5979E1F9u;    // "animationcontrol"
constexpr u32 kCarryObjectType = 0xCC2BCC92u;         // "carryobject"
constexpr u32 kInteractTriggerBit = 0x80;
constexpr u32 kUsableWhileCarrying = 0x100;
// The gestures an interaction point may ask for.
constexpr u32 kGestureNormal = 0x218568E4u;  // "normal": the action button held
constexpr u32 kGestureUse = 0x94B1CC4Bu;     // "use": the use button held
constexpr u32 kGestureJarSwipe = 0xE0C28CACu;
constexpr u32 kGestureSwipe2 = 0x2859D6D6u;
constexpr u32 kGestureSwipe4 = 0x8CD6F97Cu;
constexpr u32 kClimbPrompt = 0x52983AB1u;
constexpr u32 kActionFunction = 0x0FD5E9CEu;
constexpr f32 kLedgeProbeInterval = 0.3f;
constexpr f32 kFacingBox = 0.707f;
// The floor test under a push box's stand point casts on the push boxes' ray
// layer, which meets the world but no person: a player standing against the
// box stands on the stand point, and its own proxy would hide the floor. The
// ray starts a cell's half above the stand point: the stand point lies a few
// millimetres over the floor, within the floor shape's margin, where a ray
// finds nothing.
constexpr unsigned kLayerPushBoxRay = 18;

const PlayerObjectHooks* Hooks() { return Player_ObjectHooks(); }

// Whether the action button ("btn_4") went down this frame on the controller
// itself.
bool ActionPressedOnController(const PlayerInput* input) {
  return input != nullptr && input->mpInput != nullptr && (input->mpInput->pressed & INPUT_BUTTON_Z) != 0u;
}

}  // namespace

void Player::ScanInteractions() {
  mpBestInteraction = nullptr;
  mpBestPoint = nullptr;
  mbBestAutomatic = 0;
  const PlayerObjectHooks* hooks = Hooks();
  if (hooks == nullptr) return;
  PersonSim& body = *mpBody;
  const V_t& at = body.mvPos;
  const V_t facing{std::cos(body.mfAngle), 0.0f, std::sin(body.mfAngle)};
  f32 best = 1e9f;
  u32 lastPrompt = 0;
  const bool carrying = body.mpCarry != nullptr;
  const bool busy = body.mnState == kPsInteract || body.mnState == kPsPushBoxStep;
  for (int i = 0; i < mnInteractionTriggers && i < kMaxTriggers; ++i) {
    TriggerComponent* trigger = mapInteractionTriggers[i];
    if (trigger == nullptr || mnMode == kModeSlingshot || (trigger->mvActiveFilter & kInteractTriggerBit) == 0u) continue;
    V_t d{trigger->mvPos.x - at.x, trigger->mvPos.y - at.y, trigger->mvPos.z - at.z};
    f32 dist = Dot(d, d);
    if (dist > best || dist > trigger->mvRadius * trigger->mvRadius) continue;
    ComponentContainer* container = trigger->GetOwner();
    for (u32 c = 0;; ++c) {
      Component* component = container->GetComponent(c);
      if (component == nullptr) break;
      const u32 type = component->GetType();
      if (type == kInteractType && mbItemInHand == 0 && hooks->interactOf != nullptr) {
        PlayerInteractInfo info;
        PersonInteractPoint* point = hooks->interactOf(component, &info);
        if (point == nullptr || !info.on) continue;
        if (mpBestInteraction == nullptr && info.automatic) {
          if (container->GetComponentByType(kCarryObjectType) != nullptr && carrying) continue;
          mpBestInteraction = component;
          mpBestPoint = point;
          mbBestAutomatic = 1;
          best = dist;
        } else if (busy) {
          if (info.inUseText != 0u) AddPrompt(info.inUseText);
        } else {
          lastPrompt = info.activateText;
          bool pressed = false;
          if (mpInput != nullptr) {
            switch (info.mode) {
              case kGestureNormal: pressed = mpInput->mnActionHeld != 0u; break;
              case kGestureUse: pressed = mpInput->mnUseHeld != 0u; break;
              case kGestureJarSwipe: pressed = (mpInput->mnSwipe & 1) != 0 && (body.mnFlags & kPsfFlashlightOn) != 0; break;
              case kGestureSwipe2: pressed = (mpInput->mnSwipe & 2) != 0; break;
              case kGestureSwipe4: pressed = (mpInput->mnSwipe & 4) != 0; break;
              default: break;
            }
          }
          if (pressed) {
            mpBestInteraction = component;
            mpBestPoint = point;
            mbBestAutomatic = 0;
            best = dist;
          }
        }
      } else if (type == kPushBoxStepType && mbItemInHand == 0 && hooks->pushBoxOf != nullptr &&
                 mnMode != kModePushBox && mnMode != kModeLedge && mnMode != kModeSlingshot) {
        PlayerPushBoxInfo info;
        if (hooks->pushBoxOf(component, &info) == nullptr || info.occupied || !info.pushable) continue;
        auto facesBox = [&](const V_t& to, f32 toDist) {
          const f32 length = std::sqrt(toDist);
          return length > 0.0f && Dot(to, facing) / length > kFacingBox && toDist <= info.pushRadius * info.pushRadius;
        };
        auto choose = [&](f32 toDist, s8 sameLevel) {
          if (HasAbility(kAbilityPushBoxStep) && mpPushBox == nullptr && info.approachText != 0u) {
            AddPrompt(info.approachText);
          }
          best = toDist;
          mbPushFromSameLevel = sameLevel;
          mpPushBox = component;
        };
        if (std::fabs(d.y) < 0.1f) {
          const Mtx_t* stand = hooks->pushBoxInteractPos != nullptr ? hooks->pushBoxInteractPos(component, &at, 0) : nullptr;
          if (stand == nullptr) continue;
          const V_t from{stand->m[3][0], stand->m[3][1] + info.height, stand->m[3][2]};
          const V_t to{from.x, stand->m[3][1] - 0.5f, from.z};
          f32 fraction = 0.0f;
          V_t normal{};
          if (HavokPhysics::DoRayCast(&from, &to, kLayerPushBoxRay, &fraction, &normal, nullptr) == 0) continue;
          if (facesBox(d, dist)) choose(dist, 1);
        } else if (info.hasStep && d.y > info.height && d.y < 3.0f * info.height) {
          d.y -= 2.0f * info.height;
          dist = Dot(d, d);
          if (facesBox(d, dist)) choose(dist, 0);
        }
      } else if (type == kAnimationControlType && mnMode != kModeAnimControl && hooks->animControlOf != nullptr) {
        PlayerAnimControlInfo info;
        if (!hooks->animControlOf(component, &info)) continue;
        mpAnimControl = component;
        mnAnimControlStep = 100;
      }
    }
  }
  if (lastPrompt != 0u) AddPrompt(lastPrompt);
}

void Player::UpdateInteractionTail(bool locked) {
  const PlayerObjectHooks* hooks = Hooks();
  PersonSim& body = *mpBody;
  // An animation control ready to be taken.
  if (mpAnimControl != nullptr && hooks != nullptr && hooks->animControlOf != nullptr &&
      ActionPressedOnController(mpInput) && mnMode == kModeNormal && body.IsInAir() == 0) {
    PlayerAnimControlInfo info;
    if (hooks->animControlOf(mpAnimControl, &info) && info.controlEnabled && !info.interacting) {
      mnMode = kModeAnimControl;
      if (hooks->animControlStart != nullptr) hooks->animControlStart(mpAnimControl, this);
    }
  }
  if (mnMode != kModeHeld && (!locked || Player_CutscenePlaying() || body.mnState == kPsDizzy)) {
    ActivateAutomaticInteraction();
  }
  if (mnMode != kModeNormal || locked || mbItemInHand != 0 || mpInput == nullptr) return;
  if (mpInput->mbActionPressed == 0 && mpInput->mnSwipe == 0 && mpInput->mbUsePressed == 0) return;
  if (mpBestPoint != nullptr && mbBestAutomatic == 0) {
    UseBestInteraction();
    // The interface shows the prompts of the player who interacts.
    Player_SetInteractingPlayer(PlayerMgr::GetPlayer(0) == this ? 0 : 1);
  } else if (mpPushBox != nullptr && mpInput->mbActionPressed != 0) {
    StartPushBox();
  } else {
    if (mpInput->mbActionPressed != 0 && VM::IsCreated() && VM::GetFunction(VM::GetVar(kActionFunction)) != nullptr) {
      DScriptMgr::Call(kActionFunction, 0, -1);
    }
    // A swing or use of what is carried (the jar's swipe among them).
    if (body.mnState != kPsInteract && (body.mpCarry != nullptr || mnStoredCarriedObject != 0u)) {
      body.EndInteractComponent();
      SwipeJar();
    }
  }
}

// An automatic interaction fires every frame it stays the best.
void Player::ActivateAutomaticInteraction() {
  if (mbBestAutomatic != 0 && mpBestPoint != nullptr) mpBestPoint->Activate(static_cast<int>(kGestureNormal), nullptr);
}

void Player::UseBestInteraction() {
  PersonSim& body = *mpBody;
  PlayerInteractInfo info;
  const PlayerObjectHooks* hooks = Hooks();
  if (hooks == nullptr || hooks->interactOf == nullptr || hooks->interactOf(mpBestInteraction, &info) == nullptr) return;
  if (body.mnState == kPsInteract) {
    body.EndInteractComponent();
    if (mnStoredCarriedObject != 0u) mnMode = kModePutAway;
  } else if (body.mpCarry != nullptr && (info.flags & kUsableWhileCarrying) == 0u) {
    PutCarriedAway();
    mpPendingInteraction = mpBestPoint;
    mnPendingMode = info.mode;
    mnMode = kModePutAway;
  } else {
    body.UseInteractComponent(mpBestPoint, static_cast<int>(info.mode));
  }
}

void Player::StartPushBox() {
  PersonSim& body = *mpBody;
  PlayerPushBoxInfo info;
  const PlayerObjectHooks* hooks = Hooks();
  PersonPushBox* box = hooks != nullptr && hooks->pushBoxOf != nullptr ? hooks->pushBoxOf(mpPushBox, &info) : nullptr;
  if (box == nullptr || !HasAbility(kAbilityPushBoxStep) || !info.pushable || info.state == 2 || info.state == 4) {
    mpPushBox = nullptr;
    return;
  }
  if (body.mpCarry != nullptr) {
    PutCarriedAway();
    mnMode = kModePutAway;
  } else if (body.DoPushBoxStep(box, mbPushFromSameLevel, PushBoxStepEndCB, this) != 0) {
    mbLeavePushBox = 0;
    mnState = 10;
    mnMode = kModePushBox;
  }
}

void Player::UpdateLedgeInReach() {
  static f32 sfProbeTimer = 0.0f;
  sfProbeTimer += mfDt;
  if (sfProbeTimer >= kLedgeProbeInterval) {
    sfProbeTimer = 0.0f;
    mbLedgeInReach = CheckForLedge(PersonSim::kLedgeGrabHigh) ? 1 : 0;
  }
  if (mbLedgeInReach != 0) AddPrompt(kClimbPrompt);
}
