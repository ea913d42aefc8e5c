// The useranim state: an animation asked for by a script, the AI or the
// cutscene code, as an optional "in" animation, a loop animation played a
// number of times (or until broken off) and an optional "out" animation.
// Moving the stick breaks the loop off.
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

using namespace personmath;

namespace {

// Sub-steps: the in, loop and out animation each go request -> waiting for
// its length -> playing.
constexpr s32 kIn = 0;
constexpr s32 kInPlaying = 2;
constexpr s32 kLoop = 100;
constexpr s32 kLoopPlaying = 102;
constexpr s32 kOut = 200;
constexpr s32 kOutPlaying = 202;
constexpr s32 kWaiting = 1;  // added to a request's step while its length is unknown

constexpr f32 kBreakOffMoveSq = 0.25f;  // a move vector longer than 0.5

}  // namespace

void PersonSim::EnterUserAnim() {
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
  mnUserAnimMode = mnUserAnimArgA != 0 ? kIn : kLoop;
  mbUserAnimCancel = 0;
}

void PersonSim::ExitUserAnim() {
  if (mpCharacter != nullptr) mpCharacter->CancelLoadingAnim();
  // Once, for the script's animation that ends here; a later user animation
  // (the AI's, a random idle) does not call it again.
  if (VM::VMObject* endCB = mpUserAnimEndCB) {
    mpUserAnimEndCB = nullptr;
    DScriptMgr::DelayedCall(endCB, 0, 0);  // the queued call holds its own lock
    VM::UnlockObject(endCB);
  }
}

void PersonSim::SetUserAnimEndCB(VM::VMObject* endCB) {
  if (mpUserAnimEndCB != nullptr) VM::UnlockObject(mpUserAnimEndCB);
  mpUserAnimEndCB = endCB;
  if (endCB != nullptr) VM::LockObject(endCB);
}

void PersonSim::UserAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* person = static_cast<PersonSim*>(user);
  person->mnUserAnimMode += 1;
  // An animation the cache could not have (a script may name any) plays
  // for no time.
  person->mfUserAnimTime = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void PersonSim::StateUserAnim() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  mfUserAnimTime -= mfLastDt;
  if (IsInAir() != 0) mnNextState = kPsAir;

  auto play = [this](int anim) {
    mpCharacter->PlayAnim(anim, 0, nullptr, 0.0f, UserAnimCB, this, mfUserAnimBlend, 0, AnimSelectedCB, this, 0);
  };
  // To the out animation, or idle without one.
  auto leaveLoop = [this, &play]() {
    if (mnUserAnimArgB != 0 && mpCharacter != nullptr) {
      mnUserAnimMode = kOut + kWaiting;
      play(mnUserAnimArgB);
    } else {
      mnNextState = kPsIdle;
    }
  };

  switch (mnUserAnimMode) {
    case kIn + kWaiting:
    case kLoop + kWaiting:
    case kOut + kWaiting:
      break;  // the animation's callback moves on
    case kInPlaying:
      if (mfUserAnimTime <= 0.0f) mnUserAnimMode = kLoop;
      break;
    case kLoop:
      if (mpCharacter != nullptr) {
        mnUserAnimMode = kLoop + kWaiting;
        play(mnUserAnim);
      } else {
        mnUserAnimMode = kOut;
      }
      break;
    case kLoopPlaying:
      if (mbUserAnimCancel != 0 || LenSq(mvMoveDir) > kBreakOffMoveSq) {
        leaveLoop();
      } else if (mfUserAnimTime <= 0.0f) {
        bool ends = false;
        if (mnUserAnimLoops > 0) ends = --mnUserAnimLoops == 0;
        if (ends) {
          leaveLoop();
        } else {
          mnUserAnimMode = kLoop;
        }
      }
      break;
    case kOut:
      if (mpCharacter != nullptr && mnUserAnimArgB != 0) {
        mnUserAnimMode = kOut + kWaiting;
        play(mnUserAnimArgB);
      } else {
        mnNextState = kPsIdle;
      }
      break;
    case kOutPlaying:
      if (mfUserAnimTime <= 0.0f) mnNextState = kPsIdle;
      break;
    default:  // kIn and any other value
      if (mpCharacter != nullptr && mnUserAnimArgA != 0) {
        mnUserAnimMode = kIn + kWaiting;
        play(mnUserAnimArgA);
      } else {
        mnUserAnimMode = kLoop;
      }
      break;
  }
  mfLeanTarget = 0.0f;
}
