// The first-person state (16): the person stands still while the player aims
// in first person. With the slingshot a requested shot plays its animation:
// the shot hides the slingshot's stone, the reload shows it again.
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/personsim.h"
#include "entity/componentcontainer.h"

namespace {

// Steps a phase counter, mnFirstPersonPhase, once per update. Aiming repeats an idle move until
// mbSlingShotFire is set, then asks for the attack move. The move's callback, not the request,
// begins the shooting phase, and a note in the running animation ends it. The reload then waits
// for the timer that the callback filled. That timer already counts down during shooting, so the
// reload ends with the animation and not a full length after the shot.
constexpr int kFirstPersonMoveIdle = 1;
constexpr int kMoveSlingShotIdle = 74;
constexpr int kMoveSlingShotAttack = 75;
constexpr u32 kMsgShot = 0x58120999u;
constexpr u32 kMsgHide = 0xA499CB2Bu;
constexpr u32 kMsgReloaded = 0x8D4DA644u;
constexpr u32 kMsgShow = 0x320ED901u;
constexpr u32 kNoteShot = 0x2000u;
constexpr u32 kNoteShotDone = 0x4000u;

enum : s8 { kAiming = 0, kShooting = 1, kReloading = 2, kLeave = 3 };

}  // namespace

// Returns 1 only when the state is newly entered. A call during the state still updates
// mbSlingShot but leaves the phase alone.
int PersonSim::DoFirstPersonMode(int slingShot) {
  mbSlingShot = static_cast<u8>(slingShot != 0 ? 1 : 0);
  if (mnState == kPsFirstPerson) return 0;
  SwitchState(kPsFirstPerson);
  return 1;
}

void PersonSim::EnterFirstPersonMode() {
  mnFirstPersonPhase = kAiming;
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  mbSlingShotFire = 0;
  mfFirstPersonTimer = 0.0f;
}

void PersonSim::FirstPersonModeAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  // The request is cleared only here, so the aiming phase keeps asking for the attack move until
  // the animation arrives.
  p->mbSlingShotFire = 0;
  p->mnFirstPersonPhase = kShooting;
  p->mfFirstPersonTimer = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void PersonSim::StateFirstPersonMode() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  ComponentContainer* sling = mapWeapon[kWeaponRightHand];
  if (mnFirstPersonPhase == kLeave) {
    SwitchState(kPsIdle);
    return;
  }
  if (mbSlingShot == 0) {
    if (mnFirstPersonPhase == kAiming) PlayMove(kFirstPersonMoveIdle, 0.0f, nullptr, nullptr);
    return;
  }
  switch (mnFirstPersonPhase) {
    case kAiming:
      if (mbSlingShotFire != 0) {
        // A refused move drops the request; otherwise every later frame would ask again and the
        // idle move would not come back.
        if (PlayMove(kMoveSlingShotAttack, 0.0f, FirstPersonModeAnimCB, this) == 0) mbSlingShotFire = 0;
      } else {
        PlayMove(kMoveSlingShotIdle, 0.0f, nullptr, nullptr);
      }
      break;
    case kShooting: {
      mfFirstPersonTimer -= mfLastDt;
      const u32 notes = mpCharacter != nullptr ? static_cast<u32>(mpCharacter->GetNotesMainAnim()) : 0u;
      if (sling != nullptr && (notes & kNoteShot) != 0u) {
        sling->SendMsg(kMsgShot, 1);
        sling->SendMsg(kMsgHide, 1);
      }
      // The phase moves on even without a weapon in the hand, since only the messages depend on
      // it.
      if ((notes & kNoteShotDone) != 0u) mnFirstPersonPhase = kReloading;
      break;
    }
    case kReloading:
      mfFirstPersonTimer -= mfLastDt;
      if (mfFirstPersonTimer <= 0.0f) {
        mnFirstPersonPhase = kAiming;
        if (sling != nullptr) {
          sling->SendMsg(kMsgReloaded, 1);
          sling->SendMsg(kMsgShow, 1);
        }
      }
      break;
    default:
      break;
  }
}
