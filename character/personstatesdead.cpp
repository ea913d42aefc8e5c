// State 10 "dead": plays the death the cause asks for and locks the pose at
// the end of its animation (phase 0 waiting for the animation's length, 1
// dying, 2 pose locked). The state never switches by itself.
//
// Regeneration gives health back after damage, in phases: 100 waiting
// "timetoregen" seconds, 101 one update of rest, 102 regenerating at
// "healthregenrate" a second, 103 full (held until "minregentime" seconds
// since the start), 104 finished.
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/locomotion.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/ragdoll.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/physics/collidable.h"
#include "host/physics/rigidbody.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "physics/physicalbasecomponent.h"
#include "physics/triggercomponent.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

namespace {

constexpr int kMoveDeathWater = 33;
constexpr int kMoveDeathTemptation = 34;

constexpr u32 kCauseTemptation = 0x728F0147u;
constexpr u32 kCauseBottomlessPit = 0x260105ECu;
constexpr u32 kCauseSpinAttack = 0xEC789588u;
constexpr u32 kCauseMagicAttack = 0x75188880u;
constexpr u32 kCauseMeleeAttack = 0xCAD99652u;

constexpr u32 kNoteWeaponStart = 0x8000u;  // the right-hand weapon's effect starts
constexpr u32 kNoteLimp = 0x4000u;         // the body leaves the physical world
constexpr int kRightHand = 1;

struct DeathByCause {
  int move;                                // -1: no animation
  be_u32 PersonSimDesc::* sound;           // null: no sound
};

DeathByCause DeathFor(u32 cause) {
  switch (cause) {
    case kCauseTemptation:
      return {kMoveDeathTemptation, &PersonSimDesc::deathtemptation};
    case kCauseBottomlessPit:
      return {kMoveDeathWater, &PersonSimDesc::deathbottomlesspit};
    case kCauseSpinAttack:
      return {kMoveDeathTemptation, &PersonSimDesc::deathspinattack};
    case kCauseMagicAttack:
    case kCauseMeleeAttack:
      return {kMoveDeathTemptation, nullptr};
    default:
      return {-1, nullptr};
  }
}

}  // namespace

void PersonSim::EnterDead() {
  const PersonSimDesc& d = *mpDesc;
  if (mpLocoMotion != nullptr) mpLocoMotion->ClearVelocity();
  PersonSim_StopEmitter(&mpRegenEmitter);
  mnDeadPhase = 0;
  mfDeadTimer = 0.0f;
  if (mpContainer != nullptr) {
    if (auto* trigger = static_cast<TriggerComponent*>(mpContainer->GetComponentByType(TriggerComponent::kType))) {
      trigger->TurnOff();
    }
  }

  const DeathByCause death = DeathFor(mnDeathCause);
  if (FallLimp()) {
    mnDeadPhase = 1;  // the bodies take the pose: a death without animation
  } else if (death.move >= 0) {
    PlayMove(death.move, 0.0f, DeadAnimCB, this);
  } else {
    mnDeadPhase = 1;
  }
  if (d.deatheffect != 0u && ComponentContainerMgr::mpMgr != nullptr) {
    if (ComponentContainer* c = ComponentContainerMgr::CreateContainer(&mMtx, d.deatheffect, 0, 0, 0, nullptr)) {
      c->Release();
    }
  }
  const u32 sound = death.sound != nullptr ? static_cast<u32>(d.*death.sound) : 0u;
  PersonSim_PlaySound(sound, mvPos);
  CallScript(mpDeathCB, 0);
}

bool PersonSim::FallLimp() {
  // A body whose character names a ragdoll falls limp: it leaves the world,
  // and the ragdoll takes over its skeleton with the body's velocity.
  if (mpCharacter == nullptr || mpCharacter->GetDesc()->ragdoll == 0u || mpLocoMotion == nullptr ||
      HavokPhysics::GetWorld() == nullptr)
    return false;
  mpLocoMotion->SetPhysicalInternal(0);
  mpCharacter->ActivateRagDoll(&mRenderMtx, &mvVel, 0, 0);
  RagDoll* ragdoll = mpCharacter->GetRagDoll();
  if (ragdoll == nullptr) return false;
  // The person's own bodies stay where it stood (a box round it that blows
  // meet, its key-framed body): the ragdoll, made inside them, joins their
  // group, so that they neither throw it apart nor take its pieces off.
  hkpWorld* world = HavokPhysics::GetWorld();
  const u32 group = ragdoll->CollisionGroup();
  const auto join = [&](hkpRigidBody* body) {
    if (body == nullptr || body->getWorld() != world || group == 0u) return;
    hkpCollidable* collidable = body->getCollidableRw();
    collidable->setCollisionFilterInfo(group << 16 | (collidable->getCollisionFilterInfo() & 0xFFFFu));
    world->updateCollisionFilterOnEntity(body, HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
  };
  join(mpKeyFrameBody);
  if (mpContainer != nullptr) {
    for (u32 i = 0; i < mpContainer->GetNumComponents(); ++i) {
      if (auto* physical = dynamic_cast<PhysicalBaseComponent*>(mpContainer->GetComponent(i))) join(physical->GetRigidBody());
    }
  }
  return true;
}

void PersonSim::DeadAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  ++p->mnDeadPhase;
  p->mfDeadTimer = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void PersonSim::StateDead() {
  if (mpLocoMotion != nullptr) mpLocoMotion->ClearVelocity();
  mnFlags &= ~kPsfSmoothTurn;
  mnFlags |= kPsfUseAltFacing;
  if (mpLocoMotion != nullptr) {
    if (IsInAir() != 0) {
      mpLocoMotion->CalcAirAcc(nullptr);
    } else {
      mpLocoMotion->CalcIdleAcc();
    }
  }
  mfDeadTimer -= mfLastDt;
  if (mnDeadPhase == 1 && mpCharacter != nullptr) {
    const u32 notes = static_cast<u32>(mpCharacter->GetNotesMainAnim());
    if ((notes & kNoteWeaponStart) != 0u && mapWeapon[kRightHand] != nullptr) {
      mapWeapon[kRightHand]->SendMsg(MSG_START, 1);
    }
    if ((notes & kNoteLimp) != 0u && mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(0);
    if (mfDeadTimer <= 0.0f) {
      mpCharacter->ReleaseAllAnimsAndLockPose();
      if (mpHairCharacter != nullptr) mpHairCharacter->ReleaseAllAnimsAndLockPose();
      CallScript(mpDeathCB, 0);
      mnDeadPhase = 2;
    }
  }
  mfLeanTarget = mfLean;
}

void PersonSim::UpdateRegeneration(float dt) {
  const PersonSimDesc& d = *mpDesc;
  switch (mnRegenPhase) {
    case 100:
      mfRegenDelay -= dt;
      if (mfRegenDelay > 0.0f) break;
      mfRegenElapsed = 0.0f;
      mnRegenPhase = 101;
      if (d.regensfx != 0u) {
        if (Halvoran::Sound::SoundMgr* mgr = Halvoran::Sound::SoundMgr::GetIfCreated()) {
          PersonSim_StopEmitter(&mpRegenEmitter);
          mpRegenEmitter = mgr->CreateEmitter(Halvoran::Crc32::FromValue(d.regensfx), nullptr, nullptr, 0);
          if (mpRegenEmitter != nullptr) mpRegenEmitter->Start();
        }
      }
      break;
    case 101:
      mnRegenPhase = 102;
      break;
    case 102: {
      const f32 h = mfHealth;
      if (h < 0.0f) {
        mnRegenPhase = 104;
      } else if (h >= mfMaxHealth) {
        mnRegenPhase = 103;
        PersonSim_StopEmitter(&mpRegenEmitter);
      } else {
        mfRegenElapsed += dt;
        const f32 n = std::fmin(h + static_cast<f32>(d.healthregenrate) * dt, mfMaxHealth);
        // The same rule as every health change: the adjustment pushes away
        // from the old value and the callback hears of n - h.
        ChangeHealth(n);
      }
      break;
    }
    case 103:
      mfRegenElapsed += dt;
      if (mfRegenElapsed >= static_cast<f32>(d.minregentime)) mnRegenPhase = 104;
      break;
    case 104:
      mnFlags &= ~kPsfRegenPending;
      break;
    default:
      break;
  }
}
