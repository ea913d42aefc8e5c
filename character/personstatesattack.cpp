// The attack state (19): one melee attack of an attack definition, as an
// optional lead-in, the attack step with its lunge, and the out animation;
// a combo's next attack, asked for during the attack step, follows it
// without the out animation. The weapons on the hands, feet and head switch
// their collision on and off by the animation's notes and hear when the
// attack starts and ends.
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "character/personstatelinks.h"
#include "entity/componentcontainer.h"

using namespace personmath;

namespace {

constexpr u32 kAttackStartMsg = 0x9F79558Fu;
constexpr u32 kAttackStopMsg = 0xB95616B6u;
constexpr u32 kMsgAttackReady = 0x0FDBA924u;
constexpr u32 kMsgCollisionOn = 0x6A2720ECu;
constexpr u32 kMsgCollisionOff = 0xA7A73C35u;
constexpr u32 kMsgStepStarts = 0xD0BB24E3u;
constexpr u32 kMsgStepEnds = 0x938CA1D8u;
constexpr u32 kMsgAttackOver = 0x4BD19A03u;
// How near the lunge carries the body to a person in front (between the two
// bodies' surfaces).
constexpr f32 kLungeStopGap = 0.25f;

// Sub-steps.
enum : s32 {
  kLeadIn = 0,
  kLeadInPlaying = 1,
  kStep = 2,
  kStepPlaying = 3,
  kOut = 4,
  kOutPlaying = 5,
  kWaiting = 6,
};

}  // namespace

const u32 PersonSim::mWeaponCollisionNotes[kNumWeaponLocations][2] = {
    {0x08000000u, 0x01000000u},  // left hand
    {0x04000000u, 0x00800000u},  // right hand
    {0x80000000u, 0x20000000u},  // left foot
    {0x40000000u, 0x10000000u},  // right foot
    {0x00080000u, 0x00010000u},  // head
};

int PersonSim::DoAttack(const PersonAttackDef* def, int inMove) {
  if (def == nullptr) return 0;
  if (mnState == kPsAttack) {
    // A combo's next attack is taken only during the attack step, one at a time.
    if (mnAttackPhase != kStepPlaying || mpQueuedAttackDef != nullptr) return 0;
    mpQueuedAttackDef = def;
    mnAttackInMove = inMove;
    return 1;
  }
  if (mnState == kPsUserAnim) SwitchState(kPsIdle);
  if (mnState != kPsIdle && mnState != kPsRun) return 0;
  ExitState();
  mpAttackDef = def;
  mnAttackInMove = inMove;
  EnterState(kPsAttack);
  return 1;
}

void PersonSim::ForgetAttackDef(const PersonAttackDef* def) {
  if (def == nullptr) return;
  if (mpQueuedAttackDef == def) mpQueuedAttackDef = nullptr;
  if (mpAttackDef != def) return;
  if (mnState == kPsAttack) SwitchState(kPsIdle);
  mpAttackDef = nullptr;
}

void PersonSim::EnterAttack() {
  mvAttackLunge = {};
  mfAttackTimer = 0.0f;
  mnAttackPhase = kLeadIn;
  mpQueuedAttackDef = nullptr;
  for (ComponentContainer* weapon : mapWeapon) {
    if (weapon == nullptr) continue;
    weapon->SendMsg(kAttackStartMsg, 1);
    weapon->SendMsg(kMsgAttackReady, 0);
  }
  if (mpAttackDef != nullptr) PersonSim_PlaySound(mpAttackDef->SoundEffect(), mvPos);
}

void PersonSim::AttackAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  const f32 length = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
  p->mfAttackTimer = length;
  p->mvAttackLunge = {};
  if (p->mnAttackNextPhase == kStepPlaying) {
    // The attack turns to the stick, or keeps its facing without one.
    const f32 moveSq = LenSq(p->mvMoveDir);
    const V_t dir = moveSq > 0.0f ? Scale(p->mvMoveDir, 1.0f / std::sqrt(moveSq)) : Row(p->mMtx, 2);
    p->mfAngle = std::atan2(dir.z, dir.x);
    // An animation of no length lunges nowhere.
    if (length > 0.0f && p->mpAttackDef != nullptr) p->mvAttackLunge = Scale(dir, p->mpAttackDef->MoveDist() / length);
  }
  p->mnAttackPhase = p->mnAttackNextPhase;
}

void PersonSim::StateAttack() {
  auto weaponNotes = [this]() {
    if (mpCharacter == nullptr) return;
    const u32 notes = static_cast<u32>(mpCharacter->GetNotesMainAnim());
    for (int i = 0; i < kNumWeaponLocations; ++i) {
      ComponentContainer* weapon = mapWeapon[i];
      if (weapon == nullptr) continue;
      if ((notes & mWeaponCollisionNotes[i][0]) != 0u) weapon->SendMsg(kMsgCollisionOn, 1);
      if ((notes & mWeaponCollisionNotes[i][1]) != 0u) weapon->SendMsg(kMsgCollisionOff, 1);
    }
  };
  auto tellEffectWeapons = [this](u32 msg) {
    for (int i = 0; i < kNumWeaponLocations; ++i) {
      if (mapWeapon[i] != nullptr && mpAttackDef->ActivatesEffect(i) != 0) mapWeapon[i]->SendMsg(msg, 1);
    }
  };
  // A move the body does not queue ends the attack.
  auto play = [this](int move, s32 next) {
    mnAttackPhase = kWaiting;
    mnAttackNextPhase = next;
    if (PlayMove(move, 0.0f, AttackAnimCB, this) == 0) mnNextState = kPsIdle;
  };
  auto startStep = [&]() {
    play(mpAttackDef->getAnimMove(), kStepPlaying);
    tellEffectWeapons(kMsgStepStarts);
  };

  // Out of the attack step the body stands: the lunge's velocity would
  // carry it on through the out move and the next lead-in.
  if (mnAttackPhase != kStepPlaying && mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  switch (mnAttackPhase) {
    case kLeadInPlaying:
      weaponNotes();
      mfAttackTimer -= mfLastDt;
      if (mfAttackTimer <= 0.0f) startStep();
      break;
    case kStep:
      startStep();
      break;
    case kStepPlaying: {
      // The lunge carries the body up to a person in front, not through or
      // past it: the blows of a combo land on whom they are aimed at.
      if (LenSq(mvAttackLunge) > 0.0f && PersonSimMgr::mpMgr != nullptr &&
          PersonSimMgr::mpMgr->PersonAhead(this, Unit(mvAttackLunge), kLungeStopGap)) {
        mvAttackLunge = {};
      }
      if (mpLocoMotion != nullptr) mpLocoMotion->CalcMoveAcc(&mvAttackLunge);
      mfAttackTimer -= mfLastDt;
      weaponNotes();
      if (mfAttackTimer <= 0.0f) {
        tellEffectWeapons(kMsgStepEnds);
        if (mpQueuedAttackDef != nullptr) {
          mpAttackDef = mpQueuedAttackDef;
          mpQueuedAttackDef = nullptr;
          mnAttackPhase = kLeadIn;  // the next attack starts in the next update
        } else {
          play(mpAttackDef->getOutAnimMove(), kOutPlaying);
        }
      }
      break;
    }
    case kOut:
      play(mpAttackDef->getOutAnimMove(), kOutPlaying);
      break;
    case kOutPlaying:
      weaponNotes();
      mfAttackTimer -= mfLastDt;
      if (mfAttackTimer <= 0.0f) mnNextState = kPsIdle;
      break;
    case kWaiting:
      break;  // the animation's callback moves on
    default:  // kLeadIn and any other value
      if (mnAttackInMove != 0) {
        play(mnAttackInMove, kLeadInPlaying);
      } else {
        startStep();
      }
      break;
  }
  if (IsInAir() != 0) mnNextState = kPsAir;
}

void PersonSim::ExitAttack() {
  if (mpCharacter != nullptr) mpCharacter->CancelLoadingAnim();
  for (ComponentContainer* weapon : mapWeapon) {
    if (weapon == nullptr) continue;
    weapon->SendMsg(kMsgCollisionOff, 1);
    weapon->SendMsg(kAttackStopMsg, 1);
    weapon->SendMsg(kMsgAttackOver, 0);
  }
}
