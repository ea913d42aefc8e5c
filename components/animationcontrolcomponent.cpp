/*
 * Lets a player drive an animator with directional input: x plays the animation backwards or
 * forwards, freely or in steps, with a sound while the input is held. Init readies the trigger,
 * the step size and the enabled state; StartInteraction records the player, UpdateDirInput does
 * the driving, and Release ends it, whether reached by message, by disabling or by
 * StopInteraction. The player is kept as a handle and the animator is looked up again before use;
 * mpAnimator only marks that one was found.
 */
#include "components/animationcontrolcomponent.h"

#include <cmath>

#include "components/animatorcomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/triggercomponent.h"
#include "player/player.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

template class ComponentFactoryOf<AnimationControlComponent>;

static_assert(AnimationControlComponent::kType == 0x5979E1F9u);
static_assert(AnimationControlComponent::kTalmyrTypeId == static_cast<int>(0x6EA03DAEu));

// Script class table shared by all instances; null until GetTalmyrClass builds it and again after
// DestroyTalmyrClass.
VM::VMObject* AnimationControlComponent_pClassTable = nullptr;

#define ACC_FIELD(name, kind) ComponentField(#name, kind, offsetof(AnimationControlComponentParams, name))
// Takes the id as a number, so renaming the C++ member leaves the entry's id unchanged.
#define ACC_FIELD_ID(id, field) \
  ComponentStructDescEntry { id, FieldWord, offsetof(AnimationControlComponentParams, field), 0, nullptr, 0 }
const ComponentStructDescEntry aAnimationControlComponentStructDesc[11] = {
    ACC_FIELD(isactive, FieldWord),
    ACC_FIELD(startmessage, FieldWord),
    ACC_FIELD(stopmessage, FieldWord),
    ACC_FIELD_ID(0xB53A14BFu, releasemessage),
    ACC_FIELD_ID(0xE3149266u, takenmessage),
    ACC_FIELD_ID(0x73221827u, releasedmessage),
    ACC_FIELD_ID(0xE0720E7Au, steps),
    ACC_FIELD_ID(0x3274FC7Fu, actionreleases),
    ACC_FIELD_ID(0x4E98C63Eu, wrap),
    ACC_FIELD_ID(0x33592587u, animatorobject),
    ACC_FIELD_ID(0xFC9812EBu, sound),
};
#undef ACC_FIELD_ID
#undef ACC_FIELD

namespace {

using Halvoran::Sound::SoundMgr;

// The interact bit of the trigger filter word.
constexpr u32 kInteractTriggerBit = 0x80;

}  // namespace

AnimationControlComponent::AnimationControlComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

AnimationControlComponent::~AnimationControlComponent() {
  // The emitter's delete callback carries this object as its context, so it must be detached
  // before the object goes.
  StopSound();
  // A player driving the control lets go of it at its next update.
  Player::ForgetWorldObject(this, nullptr, nullptr);
}

void AnimationControlComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void AnimationControlComponent::Init() {
  if (auto* trigger = static_cast<TriggerComponent*>(GetOwner()->GetComponentByType(TriggerComponent::kType))) {
    trigger->AddTriggerBits(kInteractTriggerBit);
  }
  // Animator time runs from 0 to 1, so 4 steps give 0.25. The test avoids a division by zero; a
  // step size of 0 means free movement.
  if (mParams.steps != 0) mfStep = 1.0f / static_cast<f32>(mParams.steps.get());
  StopSound();
  mnControlEnabled = mParams.isactive != 0u ? 1 : 0;
}

AnimatorComponent* AnimationControlComponent::FindAnimator() const {
  ComponentContainer* c = mParams.animatorobject != 0u ? ComponentContainerMgr::FindContainer(mParams.animatorobject)
                                                       : GetOwner();
  return c != nullptr ? static_cast<AnimatorComponent*>(c->GetComponentByType(AnimatorComponent::kType)) : nullptr;
}

// The member is cleared and the callback detached before the emitter is stopped, so its deletion
// cannot call back into this object. Without a sound manager the emitter is stopped but not handed
// back.
void AnimationControlComponent::StopSound() {
  if (mpEmitter == nullptr) return;
  Halvoran::Sound::SoundEmitter* emitter = mpEmitter;
  mpEmitter = nullptr;
  emitter->SetDeleteCallback(nullptr, nullptr);
  emitter->Stop();
  if (SoundMgr* mgr = SoundMgr::GetIfCreated()) mgr->ReleaseEmitter(emitter);
}

// Runs when the emitter is deleted from elsewhere; clearing the pointer keeps StopSound off it and
// lets UpdateDirInput create another.
void AnimationControlComponent::EmitterDeleteCB(void* context) {
  static_cast<AnimationControlComponent*>(context)->mpEmitter = nullptr;
}

// The player handle is already 0 when releasedmessage goes out, but mnInteracting is still set.
// The release message comes here without a check, so releasedmessage is sent even if nobody held
// the control.
void AnimationControlComponent::Release() {
  StopSound();
  mvPlayer = 0;
  if (mpAnimator != nullptr) {
    if (AnimatorComponent* animator = FindAnimator()) animator->Stop();
  }
  if (mParams.releasedmessage != 0u) GetOwner()->SendMsg(mParams.releasedmessage, 0);
  mnInteracting = 0;
}

void AnimationControlComponent::Message(u32 msg) {
  // The three tests are independent and run in this order: if start and stop share an id, the
  // control ends up disabled.
  if (msg == mParams.startmessage) {
    mnControlEnabled = 1;
    if (mpAnimator != nullptr) {
      if (AnimatorComponent* animator = FindAnimator()) animator->Stop();
    }
  }
  if (msg == mParams.stopmessage) DisableControl();
  if (msg == mParams.releasemessage) Release();
}

void AnimationControlComponent::DisableControl() {
  // Only a control in use is released, so disabling an idle one sends no releasedmessage.
  if (mnInteracting != 0) Release();
  mnControlEnabled = 0;
}

Player* AnimationControlComponent::GetPlayer() const {
  return static_cast<Player*>(TalmyrObject::FromTalmyrHandle(mvPlayer));
}

void AnimationControlComponent::StartInteraction(Player* player) {
  mvPlayer = player != nullptr ? player->GetTalmyrHandle() : 0u;
  if (mParams.takenmessage != 0u) GetOwner()->SendMsg(mParams.takenmessage, 0);
  mnInteracting = 1;
}

void AnimationControlComponent::StopInteraction(Player* player) {
  StopSound();
  // A null player forces the release; a player other than the recorded one only silences the
  // sound.
  if (player == nullptr || player == GetPlayer()) Release();
}

void AnimationControlComponent::UpdateDirInput(f32 x, f32 y) {
  // The call that first finds the animator does nothing else, so input takes effect from the next
  // one; a failed search is repeated.
  if (mpAnimator == nullptr) {
    mpAnimator = FindAnimator();
    return;
  }
  AnimatorComponent* animator = FindAnimator();
  mpAnimator = animator;
  if (animator == nullptr) return;

  // The dead zone measures both axes, while the branches below look at x alone: a push along y
  // starts the sound but leaves the animator as it is.
  if (std::sqrt(x * x + y * y) <= kDeadZone) {
    StopSound();
    if (mfStep != 0.0f) {
      // The step runs to its end.
      const f32 t = animator->GetTime();
      // Letting go between steps does not stop at once: moving forwards at 0.6 with target 0.75,
      // playback goes on until the time reaches 0.75.
      if ((mnDirection > 0 && t >= mfTarget) || (mnDirection < 0 && t <= mfTarget)) animator->Stop();
    } else {
      animator->Stop();
    }
    return;
  }
  if (mParams.sound != 0u && mpEmitter == nullptr) {
    if (SoundMgr* mgr = SoundMgr::GetIfCreated()) {
      mpEmitter = mgr->CreateEmitter(Halvoran::Crc32::FromValue(mParams.sound), EmitterDeleteCB, this, 0);
      if (mpEmitter != nullptr) mpEmitter->Start();
    }
  }
  const bool wrap = mParams.wrap != 0u;
  if (x < -kDeadZone) {
    mnDirection = -1;
    const f32 t = animator->GetTime();
    animator->SetSpeed(-x);
    if (mfStep != 0.0f) {
      animator->SetSpeed(1.0f);
      // Stepping back from 0 with 4 steps jumps to 1 and aims for 0.75.
      if (wrap && t <= 0.0f) {
        animator->SetTime(1.0f);
        mfTarget = 1.0f - mfStep;
      } else {
        // Rounds down to a step boundary: at 0.6 with step 0.25, trunc(2.4) is 2, so the target is
        // 0.5.
        mfTarget = mfStep * std::trunc(t / mfStep);
      }
    } else if (wrap && t <= 0.0f) {
      animator->SetTime(1.0f);
      mfTarget = 0.0f;
    }
    // Plays to the very end rather than to mfTarget, so held input runs through the steps; the
    // target counts only once the input is let go.
    animator->PlayTo(0.0f);
  } else if (x > kDeadZone) {
    mnDirection = 1;
    const f32 t = animator->GetTime();
    animator->SetSpeed(x);
    if (mfStep != 0.0f) {
      animator->SetSpeed(1.0f);
      if (wrap && t >= 1.0f) {
        animator->SetTime(0.0f);
        mfTarget = mfStep;
      } else {
        // Takes the boundary above: at 0.6 with step 0.25 this is 3 * 0.25 = 0.75, and from
        // exactly 0.5 it is 0.75 too.
        mfTarget = mfStep * (std::trunc(t / mfStep) + 1.0f);
      }
    } else if (wrap && t >= 1.0f) {
      animator->SetTime(0.0f);
      mfTarget = 1.0f;
    }
    animator->PlayTo(1.0f);
  }
}

// Reads three big-endian words in the order PersistenceSave writes them. The step size is rebuilt
// from the saved count, where 0 or less means free movement.
const void* AnimationControlComponent::PersistenceLoad(const void* p) {
  const auto* bytes = static_cast<const u8*>(p);
  mnControlEnabled = static_cast<s16>(host::ReadBig<s32>(bytes));
  const s32 steps = host::ReadBig<s32>(bytes + 4);
  mfStep = steps > 0 ? 1.0f / static_cast<f32>(steps) : 0.0f;
  mnDirection = host::ReadBig<s32>(bytes + 8);
  return bytes + 12;
}

void* AnimationControlComponent::PersistenceSave(void* p) {
  auto* bytes = static_cast<u8*>(p);
  host::WriteBig<s32>(bytes, mnControlEnabled);
  host::WriteBig<s32>(bytes + 4, mParams.steps);
  host::WriteBig<s32>(bytes + 8, mnDirection);
  return bytes + 12;
}

bool AnimationControlComponent::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || Component::IsTalmyrType(typeId);
}

void AnimationControlComponent::DGetInteractingPlayer(int, int retSlot) {
  auto* self = static_cast<AnimationControlComponent*>(TalmyrObject::GetThis(kTalmyrTypeId));
  Player* player = self != nullptr ? self->GetPlayer() : nullptr;
  VM::ReturnTableOrNil(retSlot, player != nullptr ? player->GetTalmyrTable() : nullptr);
}

VM::VMObject* AnimationControlComponent::GetTalmyrClass() {
  // Without a virtual machine nothing is built and null is returned, so a later call tries again.
  // The lock taken here is paired with the unlock in DestroyTalmyrClass.
  if (AnimationControlComponent_pClassTable == nullptr && VM::IsCreated()) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    AnimationControlComponent_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "getinteractingplayer", "animationcontrol_getinteractingplayer", 1,
                                 DGetInteractingPlayer, nullptr);
  }
  return AnimationControlComponent_pClassTable;
}

void AnimationControlComponent::DestroyTalmyrClass() {
  if (AnimationControlComponent_pClassTable != nullptr && VM::IsCreated() &&
      VM::CheckObject(AnimationControlComponent_pClassTable))
    VM::UnlockObject(AnimationControlComponent_pClassTable);
  // Cleared even when the table could not be unlocked, so that the next GetTalmyrClass builds a
  // new one instead of returning a stale pointer.
  AnimationControlComponent_pClassTable = nullptr;
}
