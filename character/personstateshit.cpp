// The person's reactions to being hit:
//   7 "being hit"  -> 0 idle when the hit animation has played or could not
//                     be queued; -> 3 air when the body leaves the ground.
//   8 "Pushback"   moves the person the free distance along the push for the
//                  animation's length; -> 17 stunned (with "pushbackstun",
//                  through the stun request) or 0 idle.
//   17 "stunned"   -> 0 idle "stuntime" seconds after the stun animation
//                  started.
//   12 "dizzy"     falls with "dizzyair" until ground contact, lands (hard
//                  landings hurt); -> 0 idle when the landing or dizzy
//                  animation has played.
// Fume hits and explosion hits (the damage listener) end in the same hit
// reaction as melee hits.
#include <algorithm>
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/streamedinstance.h"
#include "physics/explosioncomponent.h"
#include "physics/havokphysics.h"
#include "physics/triggercomponent.h"
#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

using namespace personmath;

namespace {

// Runs each reaction as a phase counter: the state function asks for an animation, and the
// animation's callback adds one to the phase, which releases the next step. Hit, pushback and
// dizzy take their timers from the length the callback receives, while the stun counts its own
// time. DoPushback works out direction and distance before its state is entered, and
// PushbackAnimCB later turns them into a velocity. Fume and explosion damage both call Damage
// first and then HitReaction with the move to play.
constexpr int kMovePushback = 25;
constexpr int kMoveHitMelee = 36;
constexpr int kMoveHitMeleeBack = 37;
constexpr int kMoveDizzy = 41;
constexpr int kMoveDizzyAir = 42;
constexpr int kMoveDizzyLand = 43;
constexpr int kMoveDizzyLandHard = 44;

constexpr u32 kDizzySound = 0xEF703EF5u;
constexpr u32 kKindTemptation = 0x728F0147u;  // fume and explosion damage
constexpr u32 kHitStopMsg = 0xB95616B6u;
constexpr u32 kExplosionTrigger = 2u;      // trigger word bit of explosions
constexpr unsigned kSightFilterWord = 0x30u;  // what blocks an explosion's line of sight

constexpr f32 kStunBlend = 5.0f;
constexpr f32 kPushWallGap = 0.51f;  // kept from a blocked probe
constexpr f32 kFaceDeadZone = 0.1f;
constexpr f32 kFaceRate = 20.0f;
constexpr f32 kBlastRaise = 1.5f;   // how far above a blocked blast its sight is looked for
constexpr f32 kBlastRaiseUse = 0.99f;
constexpr f32 kBlastRumbleLength = 0.4f;
constexpr f32 kHardRumbleLength = 0.2f;
constexpr f32 kHardRumbleForce = 0.75f;

// Converts animation ticks to seconds. A null animation counts as zero length, so a phase waiting
// for the timer ends at its next check.
f32 AnimSeconds(const SkelAnim* anim) { return anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f; }

void Idle(PersonSim* p) {
  if (p->mpLocoMotion != nullptr) p->mpLocoMotion->CalcIdleAcc();
}

// Each Exit function here calls this, because a callback arriving late would step the phase of a
// state that has already been left.
void CancelLoading(PersonSim* p) {
  if (p->mpCharacter != nullptr) p->mpCharacter->CancelLoadingAnim();
}

// A free line of sight between two points.
bool ClearSight(const V_t& from, const V_t& to) {
  f32 fraction = 0.0f;
  return HavokPhysics::DoRayCast(&from, &to, kSightFilterWord, &fraction, nullptr, nullptr) == 0;
}

}  // namespace

// ---- 7 "being hit" ----

void PersonSim::EnterHit() {
  mnHitPhase = 100;
  mfHitTimer = 0.0f;
}

// Phase 100 asks for the animation, 101 waits for HitAnimCB and 102 runs out the timer. The timer
// also counts down earlier, but it is read only in 102, after the callback has set it.
void PersonSim::StateHit() {
  Idle(this);
  // The switch below can still replace this with idle in the same frame; StateIdle then makes its
  // own air test.
  if (IsInAir() != 0) mnNextState = kPsAir;
  mfHitTimer -= mfLastDt;
  switch (mnHitPhase) {
    case 100:
      if (PlayMove(mnHitAnim, 0.0f, HitAnimCB, this) != 0) {
        // Written after PlayMove returns, so the callback has to come later: a step made during
        // the call would be overwritten and the phase would stay at 101.
        mnHitPhase = 101;
      } else {
        mnNextState = kPsIdle;
      }
      break;
    case 102:
      if (mfHitTimer <= 0.0f) mnNextState = kPsIdle;
      break;
    default:
      break;
  }
}

void PersonSim::HitAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  p->mfHitTimer = AnimSeconds(anim);
  ++p->mnHitPhase;
}

void PersonSim::ExitHit() { CancelLoading(this); }

// Without a given point the effect appears at the person's position raised by hitoffsety. Its axes
// are the world's, so it does not turn with the body.
void PersonSim::CreateHitParticle(const V_t* at) {
  const u32 effect = mpDesc->hiteffect;
  if (effect == 0u || ComponentContainerMgr::mpMgr == nullptr) return;
  Mtx_t m{};
  SetRow(&m, 0, {1, 0, 0}, 0);
  SetRow(&m, 1, {0, 1, 0}, 0);
  SetRow(&m, 2, {0, 0, 1}, 0);
  SetRow(&m, 3, at != nullptr ? *at : V_t{mvPos.x, mvPos.y + mpDesc->hitoffsety, mvPos.z}, 1);
  if (ComponentContainer* c = ComponentContainerMgr::CreateContainer(&m, effect, 0, 0, 0, nullptr)) c->Release();
}

// ---- 8 "Pushback" ----

int PersonSim::DoPushback(const V_t* dir) {
  const PersonSimDesc& d = *mpDesc;
  // A push does not restart a running one: its direction and distance are in use until that state
  // ends.
  if (mnState == kPsPushback || mnState == kPsDead) return 0;
  if (d.pushbackable == 0 || mpfConstraintCB == nullptr) return 0;
  // A push without a direction (or a broken one) pushes nowhere.
  const f32 len2 = dir != nullptr ? LenSq(*dir) : 0.0f;
  // Only the direction of the push is kept; how far it goes comes from the description, whatever
  // the length of dir.
  mvPushbackVel = len2 > 0.0f && std::isfinite(len2) ? Scale(*dir, 1.0f / std::sqrt(len2)) : V_t{0, 0, 0};
  const f32 distance = d.pushbackDistance;
  const V_t probe = Add(mvPos, Scale(mvPushbackVel, distance));
  f32 free = mpfConstraintCB(mpConstraintArg, this, &probe);
  // The finite test has to come before the clamp, which would let a NaN through. A broken answer
  // counts as no free way.
  free = std::isfinite(free) ? std::clamp(free, 0.0f, 1.0f) : 0.0f;
  mfPushbackDist = free * distance;
  // With a distance of 3 and half of it free, 1.5 - 0.51 leaves 0.99. With a tenth free, 0.3 -
  // 0.51 is below zero and becomes 0. A fully free way keeps all 3.
  if (free < 1.0f) mfPushbackDist = std::fmax(mfPushbackDist - kPushWallGap, 0.0f);
  // Only a request is left here; the state itself is not switched by this call.
  mnFlags |= kPsfPushbackRequest;
  return 1;
}

void PersonSim::EnterPushback() {
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
  mnPushbackPhase = 0;
  mfPushbackTime = 0.0f;
  PlayVO(mpDesc->votaghit);
}

// A shortened push keeps its speed and takes less time. For a full distance of 3, a free one of
// 0.99 and an animation of 1 second, the time is 0.33 and the speed 0.99 / 0.33 = 3, the same as
// for an unblocked push. Until now mvPushbackVel held a direction of unit length; from here on it
// is a velocity.
void PersonSim::PushbackAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  const f32 distance = p->mpDesc->pushbackDistance;
  // The whole distance takes the animation's length.
  p->mfPushbackTime = distance != 0.0f ? p->mfPushbackDist * AnimSeconds(anim) / distance : 0.0f;
  if (p->mfPushbackTime > 0.0f && std::isfinite(p->mfPushbackTime)) {
    p->mvPushbackVel = Scale(p->mvPushbackVel, p->mfPushbackDist / p->mfPushbackTime);
  } else {
    // With no time to move in, the next update finds the timer used up and goes straight on to
    // stun or idle.
    p->mfPushbackTime = 0.0f;
    p->mvPushbackVel = V_t{0, 0, 0};
  }
  ++p->mnPushbackPhase;
}

// Phase 1 waits for PushbackAnimCB and phase 2 moves; any other value asks for the animation.
void PersonSim::StatePushback() {
  const PersonSimDesc& d = *mpDesc;
  switch (mnPushbackPhase) {
    case 1:
      Idle(this);
      return;
    case 2:
      break;
    default:
      if (PlayMove(kMovePushback, 0.0f, PushbackAnimCB, this) != 0) {
        mnPushbackPhase = 1;
      } else {
        // A refused animation skips the movement but still passes through phase 2, so the stun
        // that may follow is not lost.
        mnPushbackPhase = 2;
        mfPushbackTime = 0.0f;
      }
      return;
  }
  if (d.faceplayer != 0) {
    // Facing against the push; only turned the positive way.
    const f32 target = WrapPi(std::atan2(-mvPushbackVel.z, -mvPushbackVel.x));
    const f32 diff = Shortest(target - mfAngle);
    // Turns by a share of what is left: a difference of 0.5 and a step of 0.02 give 20 * 0.5 *
    // 0.02 = 0.2. Within the dead zone the angle stays put.
    if (diff > kFaceDeadZone) mfAngle += kFaceRate * diff * mfLastDt;
  }
  mfPushbackTime -= mfLastDt;
  if (mfPushbackTime > 0.0f) {
    if (mpLocoMotion != nullptr) mpLocoMotion->CalcMoveAcc(&mvPushbackVel);
    return;
  }
  Idle(this);
  if (d.pushbackstun != 0) {
    // The result is not looked at. The phase and the spent timer stay as they are, so while this
    // state lasts the stun is asked for again on the next update.
    DoStunned(static_cast<int>(static_cast<u32>(d.stunanim)), 0, kStunBlend);
  } else {
    mnNextState = kPsIdle;
  }
}

void PersonSim::ExitPushback() { CancelLoading(this); }

// ---- 17 "stunned" ----

void PersonSim::EnterStunned() {
  mnStunPhase = 100;
  // Locked for the whole stun; ExitStunned has to clear it again, whichever way the state ends.
  mnFlags |= kPsfAngleLocked;
  if (mpStunnedFx != nullptr) {
    Mtx_t m = mRenderMtx;
    // Takes the rotation of the rendered body but places the effect at the person's position
    // raised by stunoffsety.
    SetRow(&m, 3, {mvPos.x, mvPos.y + mpDesc->stunoffsety, mvPos.z}, 1.0f);
    mpStunnedFx->mLocal = m;
    mpStunnedFx->mvFlags |= CONTAINER_FLAG_MOVABLE;
  }
}

// The stun time starts running only in phase 102, after the callback and one step through 101, so
// slow loading does not shorten it. Phase 103 asks for idle one update after the time has run out.
void PersonSim::StateStunned() {
  switch (mnStunPhase) {
    case 100:
      // Asked again every frame until the animation's callback moves on.
      if (mpCharacter != nullptr) {
        mpCharacter->PlayAnim(static_cast<int>(mnStunAnim), 0, nullptr, 0.0f, StunnedAnimCB, this, mfStunBlend, 0,
                              nullptr, nullptr, 0);
      }
      if (mpStunnedFx != nullptr) mpStunnedFx->SendMsg(MSG_START, 1);
      break;
    case 101:
      mnStunPhase = 102;
      break;
    case 102:
      mfStunTime -= mfLastDt;
      if (mfStunTime > 0.0f) {
        Idle(this);
      } else {
        mnStunPhase = 103;
      }
      break;
    case 103:
      mnNextState = kPsIdle;
      break;
    default:
      break;
  }
}

// The length is ignored, since the stun lasts for mfStunTime and not for the animation.
void PersonSim::StunnedAnimCB(Character*, void* user, SkelAnim*) { ++static_cast<PersonSim*>(user)->mnStunPhase; }

void PersonSim::ExitStunned() {
  mnFlags &= ~kPsfAngleLocked;
  // The effect is told to stop but not released, so the container stays with the person for a
  // later stun.
  if (mpStunnedFx != nullptr) mpStunnedFx->SendMsg(kHitStopMsg, 1);
  CancelLoading(this);
}

// ---- 12 "dizzy" ----

void PersonSim::EnterDizzy() {
  const PersonSimDesc& d = *mpDesc;
  mfDizzyTimer = 0.0f;
  mfAirNearGroundTime = 0.0f;
  mfAirStillTime = 0.0f;
  // Stops an emitter left from an earlier entry before the pointer to it is overwritten.
  PersonSim_StopEmitter(&mpDizzyEmitter);
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) {
    // The delete callback clears mpDizzyEmitter, so the person is not left holding a pointer to an
    // emitter that has been deleted.
    mpDizzyEmitter = sound->CreateEmitter(Halvoran::Crc32::FromValue(kDizzySound), Halvoran::Math::Vector3(mvPos),
                                          DizzySoundEmitterDeleteCB, this, 0);
    if (mpDizzyEmitter != nullptr) mpDizzyEmitter->Start();
  }
  PlayVO(d.dizzyVoTag);
  // Coming from the air, phase 0 selects the falling branch of StateDizzy. From the ground the
  // dizzy animation is requested right away.
  if (mnPrevState == kPsAir || mnPrevState == kPsJump) {
    mnDizzyPhase = 0;
  } else {
    mnDizzyPhase = 100;
    // If the move is refused, phase 101 finds the timer at zero and the first update leads to
    // idle.
    if (PlayMove(kMoveDizzy, 0.0f, DizzyAnimCB, this) == 0) mnDizzyPhase = 101;
  }
  if (d.dizzyeffect != 0u && ComponentContainerMgr::mpMgr != nullptr) {
    if (StreamedInstance* entry = StreamedInstance_Create(d.dizzyeffect, 0, 0)) {
      // An effect from before is released first, since the pointer is about to be replaced.
      if (mpDizzyFx != nullptr) mpDizzyFx->Release();
      mpDizzyFx = ComponentContainerMgr::CreateContainer(&mMtx, entry, 1, 0, nullptr);
      if (mpDizzyFx != nullptr) {
        mpDizzyFx->mLocal = mMtx;
        mpDizzyFx->mvFlags |= CONTAINER_FLAG_MOVABLE;
      }
      // The entry is needed only to create the container and is given up whether or not that
      // worked.
      entry->Delete(0);
    }
  }
}

void PersonSim::StateDizzy() {
  const PersonSimDesc& d = *mpDesc;
  mfDizzyTimer -= mfLastDt;
  switch (mnDizzyPhase) {
    case 100:
      Idle(this);
      break;
    case 101:
      Idle(this);
      if (mfDizzyTimer <= 0.0f) mnNextState = kPsIdle;
      break;
    default: {
      PlayMove(kMoveDizzyAir, 0.0f, nullptr, nullptr);
      if (mpLocoMotion == nullptr) break;
      mpLocoMotion->CalcAirAcc(nullptr);
      DoAirSafetyChecks();
      // Remembers the fastest fall, because the velocity may already be gone when contact is
      // noticed. EnterDizzy does not reset it, so speed gained before this state can count too.
      mfMinVelY = std::fmin(mfMinVelY, mvVel.y);
      if (mpLocoMotion->IsHitGround() == 0) break;
      // The landing joins the ground phases: 100 waits for DizzyAnimCB and 101 runs out its timer.
      mnDizzyPhase = 100;
      int move = kMoveDizzyLand;
      // Downward speed is negative, hence the sign: with veryhardspeed 15, a lowest velocity of
      // -16 is a hard landing and -14 is not.
      if (mfMinVelY <= -static_cast<f32>(d.veryhardspeed)) {
        PersonSim_StopEmitter(&mpDizzyEmitter);
        if (mpInput != nullptr) PersonSim_Rumble(this, kHardRumbleLength, kHardRumbleForce);
        Damage(d.veryharddamage, 0);
        LandParticles(mfMinVelY);
        LandSound(mfMinVelY);
        move = kMoveDizzyLandHard;
      }
      if (PlayMove(move, 0.0f, DizzyAnimCB, this) == 0) mnDizzyPhase = 101;
      break;
    }
  }
  if (mpDizzyFx != nullptr) {
    // Only the position row is written, so the effect follows the person but keeps the rotation it
    // has.
    SetRow(&mpDizzyFx->mWorld, 3, mvPos, 1.0f);
    mpDizzyFx->mvFlags |= CONTAINER_FLAG_MOVABLE;
  }
  mfLeanTarget = 0.0f;
}

void PersonSim::DizzyAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  ++p->mnDizzyPhase;
  p->mfDizzyTimer = AnimSeconds(anim);
}

void PersonSim::DizzySoundEmitterDeleteCB(void* person) { static_cast<PersonSim*>(person)->mpDizzyEmitter = nullptr; }

void PersonSim::ExitDizzy() {
  CancelLoading(this);
  PersonSim_StopEmitter(&mpDizzyEmitter);
  if (mpDizzyFx != nullptr) {
    mpDizzyFx->Release();
    mpDizzyFx = nullptr;
  }
}

// ---- fume and explosion hits ----

void PersonSim::HitByFumes(float damage) {
  const PersonSimDesc& d = *mpDesc;
  if (d.hurtbyfumes == 0) return;
  // The first group takes the hit as it is and the second is moved to idle before the reaction. In
  // any other state the fumes do nothing: no script call, damage or rumble.
  switch (mnState) {
    case kPsIdle:
    case kPsRun:
    case kPsAir:
    case kPsInteract:
    case kPsBeingHit:
      break;
    case kPsJump:
    case kPsLand:
    case kPsUserAnim:
      SwitchState(kPsIdle);
      break;
    default:
      return;
  }
  CallScript(mpFumesHitCB, 1);
  Damage(damage, static_cast<int>(kKindTemptation));
  if (mpInput != nullptr) PersonSim_Rumble(this, d.rumbleLength, d.rumbleForce);
  HitReaction(kMoveHitMelee);
}

// Hurts the person once, on entering an explosion's trigger, and only if the blast can see the
// body, if need be from a raised point.
void PersonSim::DamageCBEnter(TriggerComponent* trigger, void* user) {
  auto* p = static_cast<PersonSim*>(user);
  if ((trigger->mvActiveFilter & kExplosionTrigger) == 0u || p->mpDesc->hurtbyexplosions == 0) return;

  V_t at;
  p->GetBodyPosition(&at);
  V_t blast;
  trigger->GetPos(&blast);
  if (!ClearSight(blast, at)) {
    // Blocked: look again from a little below whatever is above the blast.
    const V_t up{blast.x, blast.y + kBlastRaise, blast.z};
    f32 fraction = 0.0f;
    if (HavokPhysics::DoRayCast(&blast, &up, kSightFilterWord, &fraction, nullptr, nullptr) == 0) fraction = 0.0f;
    // An obstacle 1 above the blast gives a fraction of 1 / 1.5, so the point rises by 0.99 * 1.5
    // * 0.667 = 0.99 and stays just under it.
    blast.y += kBlastRaiseUse * kBlastRaise * fraction;
    if (!ClearSight(blast, at)) return;
  }

  ComponentContainer* owner = trigger->GetOwner();
  auto* explosion =
      owner != nullptr ? static_cast<ExplosionComponent*>(owner->GetComponentByType(ExplosionComponent::kType)) : nullptr;
  if (explosion == nullptr) return;
  // Takes the squared distance, measured from the raised point if the blast was moved up.
  const f32 dmg = explosion->CalcExplosionDamage(LenSq(Sub(at, blast)));
  const f32 full = explosion->mParams.damage;
  // The rumble follows the share of the full damage, so 25 of 100 gives 0.25. Full damage of zero
  // would divide by zero.
  const f32 ratio = full != 0.0f ? dmg / full : 0.0f;
  p->Damage(dmg, static_cast<int>(kKindTemptation));
  if (p->mpInput != nullptr) PersonSim_Rumble(p, kBlastRumbleLength, ratio);
  // Written as a negation so that a NaN also ends here without a reaction.
  if (!(dmg > 0.0f)) return;
  const V_t away = Sub(p->mvPos, Row(owner->mWorld, 3));
  // Row 2 is the body's forward axis. If it points the same way as the line from the explosion to
  // the person, the blast came from behind: facing (0, 0, 1) with the explosion 2 behind gives a
  // dot product of 2 and the back move.
  p->HitReaction(Dot(Row(p->mMtx, 2), away) >= 0.0f ? kMoveHitMeleeBack : kMoveHitMelee);
}

void PersonSim::DamageCBExit(TriggerComponent*, void*) {}
