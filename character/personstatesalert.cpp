// The alert state (11): "alertin", the "alert" loop held until mbAlertEnd is
// set, then "alertout". The body and eye effects stop while the person is
// alert and start again as it calms down. The state does not wait for an
// animation the body refuses: it goes on with the timer it has.
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/personsim.h"
#include "entity/componentcontainer.h"

namespace {

constexpr int kMoveAlertIn = 28;
constexpr int kMoveAlert = 29;
constexpr int kMoveAlertOut = 30;
constexpr u32 kAlertStopMsg = 0xB95616B6u;
constexpr u32 kAlertStartMsg = 0x9F79558Fu;

void Send(ComponentContainer* c, u32 msg) {
  if (c != nullptr) c->SendMsg(msg, 0);
}

}  // namespace

void PersonSim::EnterAlert() {
  mnAlertPhase = 0;
  mbAlertEnd = 0;
  mfAlertTimer = 0.0f;
}

void PersonSim::AlertAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  p->mnAlertPhase += 1;
  p->mfAlertTimer = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void PersonSim::StateAlert() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  mfAlertTimer -= mfLastDt;
  // A request not queued (or no body) skips the wait.
  auto request = [this](int move, int waiting) {
    mnAlertPhase = waiting;
    if (PlayMove(move, 0.0f, AlertAnimCB, this) == 0) mnAlertPhase = waiting + 1;
  };
  switch (mnAlertPhase) {
    case 1:
    case 101:
    case 201:
      break;  // the animation's callback moves on
    case 2:
      Send(mpBodyFx, kAlertStopMsg);
      Send(mpEyeCenterFx, kAlertStopMsg);
      if (mfAlertTimer <= 0.0f) {
        Send(mpEyeLeftFx, kAlertStopMsg);
        Send(mpEyeRightFx, kAlertStopMsg);
        mnAlertPhase = 100;
      }
      break;
    case 100:
      request(kMoveAlert, 101);
      break;
    case 102:
      if (mbAlertEnd != 0) mnAlertPhase = 200;
      break;
    case 200:
      request(kMoveAlertOut, 201);
      break;
    case 202:
      Send(mpBodyFx, kAlertStartMsg);
      Send(mpEyeLeftFx, kAlertStartMsg);
      Send(mpEyeRightFx, kAlertStartMsg);
      if (mfAlertTimer <= 0.0f) {
        Send(mpEyeCenterFx, kAlertStartMsg);
        mnNextState = kPsIdle;
      }
      break;
    default:  // 0 and any other value
      request(kMoveAlertIn, 1);
      break;
  }
}

void PersonSim::ExitAlert() {
  if (mpCharacter != nullptr) mpCharacter->CancelLoadingAnim();
}
