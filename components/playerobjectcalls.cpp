/*
 * Gives the player a table of functions that take a plain Component pointer, check its type id and
 * only then cast it. The query functions copy the component's present state into an info struct,
 * and the action functions forward the call. A null pointer or another type gives null or false
 * from a query and no effect from an action, so the caller need not know the type beforehand. The
 * info is a snapshot and has to be asked for again once the state may have changed.
 */
#include "components/playerobjectcalls.h"

#include "components/animationcontrolcomponent.h"
#include "components/interactcomponent.h"
#include "components/pushboxstepcomponent.h"
#include "player/playerobjects.h"

namespace {

PersonInteractPoint* InteractOf(Component* component, PlayerInteractInfo* info) {
  // Returns before info is touched, so on null the struct still holds whatever the caller had in
  // it.
  if (component == nullptr || component->GetType() != InteractComponent::kType) return nullptr;
  auto* interact = static_cast<InteractComponent*>(component);
  info->on = interact->IsOn();
  info->automatic = interact->IsAutomatic();
  info->flags = interact->mParams.flags;
  info->activateText = interact->mParams.activatetext;
  info->inUseText = interact->mParams.inusetext;
  info->mode = interact->mParams.interactmode;
  return interact;
}

PersonPushBox* PushBoxOf(Component* component, PlayerPushBoxInfo* info) {
  if (component == nullptr || component->GetType() != PushBoxStepComponent::kType) return nullptr;
  auto* box = static_cast<PushBoxStepComponent*>(component);
  info->occupied = box->mpPerson != nullptr;
  info->pushable = box->IsActive();
  info->state = box->mnState;
  info->hasStep = box->Step() != 0.0f;
  info->height = box->HalfLength();
  info->pushRadius = box->mParams.interactdist;
  info->approachText = box->mParams.activatetext;
  info->pushingText = box->mParams.releasetext;
  // The result is the component itself seen through its base type, not a copy; it is valid only
  // while the component lives.
  return box;
}

const Mtx_t* PushBoxInteractPos(Component* component, const V_t* personPos, int upper) {
  if (component == nullptr || component->GetType() != PushBoxStepComponent::kType) return nullptr;
  return static_cast<PushBoxStepComponent*>(component)->GetInteractPos(*personPos, upper);
}

AnimationControlComponent* AnimControl(Component* component) {
  return component != nullptr && component->GetType() == AnimationControlComponent::kType
             ? static_cast<AnimationControlComponent*>(component)
             : nullptr;
}

bool AnimControlOf(Component* component, PlayerAnimControlInfo* info) {
  AnimationControlComponent* control = AnimControl(component);
  if (control == nullptr) return false;
  info->controlEnabled = control->IsControlEnabled();
  info->interacting = control->IsInteracting();
  info->holder = control->GetPlayer();
  info->actionReleases = control->ActionReleases();
  return true;
}

// Filled by position, so the order must match the members of PlayerObjectHooks. The start and stop
// entries have the same signature, and the compiler would not notice a swap.
const PlayerObjectHooks kHooks = {
    InteractOf,
    PushBoxOf,
    PushBoxInteractPos,
    AnimControlOf,
    [](Component* component, Player* player) {
      if (AnimationControlComponent* control = AnimControl(component)) control->StartInteraction(player);
    },
    [](Component* component, Player* player) {
      if (AnimationControlComponent* control = AnimControl(component)) control->StopInteraction(player);
    },
    [](Component* component, f32 x, f32 y) {
      if (AnimationControlComponent* control = AnimControl(component)) control->UpdateDirInput(x, y);
    },
};

}  // namespace

const PlayerObjectHooks* Components_PlayerObjectHooks() { return &kHooks; }
