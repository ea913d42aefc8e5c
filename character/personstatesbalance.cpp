// The balance state (18): the person walks a narrow beam at the balance
// position the player code feeds it; a lost balance leads to hanging and
// struggling (pull up or fall) or straight to a fall, and the script hears
// of each turn. With a spline the person may walk the beam on a spline-bound
// locomotion of its own for the time of the balance.
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/havoklocomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "physics/havokphysics.h"
#include "script/dscriptmgr.h"

using namespace personmath;

namespace {

constexpr int kMoveBalanceIdle = 76;
constexpr int kMoveBalanceWalk = 77;
constexpr int kMoveBalanceWalkBwd = 78;
constexpr int kMoveBalanceHangLeft = 79;
constexpr int kMoveBalanceHangRight = 80;
constexpr int kMoveBalanceStruggle = 81;
constexpr int kMoveBalancePullUp = 82;
constexpr int kMoveBalanceFailLeft = 83;
constexpr int kMoveBalanceFailRight = 84;

constexpr f32 kLostBelow = 0.0001f;
constexpr f32 kLostAbove = 0.9999f;
constexpr f32 kStandStillSq = 0.04f;  // a move vector shorter than 0.2
constexpr u32 kFallNote = 0x2000u;    // in the mask animation's notes
constexpr f32 kUserAnimBlend = 5.0f;
// How far below the beam the person's own body waits during a balance.
constexpr f32 kBalanceParkDepth = 100.0f;

// Sub-steps.
enum : s32 {
  kWalking = 0,
  kHangStart = 1,
  kHanging = 2,
  kStruggling = 3,
  kPullUpStart = 4,
  kPullingUp = 5,
  kFallStart = 6,
  kFalling = 7,
  kFallen = 8,
  kUserAnimStart = 9,
  kUserAnimWaiting = 10,
  kUserAnimPlaying = 11,
  kStop = 12,
};

void Hold(VM::VMObject** slot, VM::VMObject* fn) {
  if (*slot == fn) return;
  if (*slot != nullptr && VM::IsCreated()) VM::UnlockObject(*slot);
  *slot = fn;
  if (fn != nullptr && VM::IsCreated()) VM::LockObject(fn);
}

void Run(VM::VMObject* fn) {
  if (fn != nullptr) DScriptMgr::DelayedCall(fn, 0, 0);
}

}  // namespace

void PersonSim::DoBalance(float speed, int spline, int struggle, VM::VMObject* loseCB, VM::VMObject* hangCB,
                          VM::VMObject* fallCB) {
  if (struggle != 0) {
    mnFlags |= kPsfBalanceStruggle;
  } else {
    mnFlags &= ~kPsfBalanceStruggle;
  }
  mfBalanceSpeed = speed;
  // The callbacks are held locked: the state runs them long after the call.
  Hold(&mpBalanceLoseCB, loseCB);
  Hold(&mpBalanceHangCB, hangCB);
  Hold(&mpBalanceFallCB, fallCB);
  // A balance started while one runs gives its own locomotion back first.
  ExitState();
  if (spline != 0 && mpDesc->mode != kPersonMoveModeSplineProxy && LocoMotion_GetMakers().splineProxy != nullptr) {
    if (LocoMotion* beam = LocoMotion_GetMakers().splineProxy(this, spline)) {
      mpSavedLocoMotion = mpLocoMotion;
      // The own body waits out of the way, far below, until the balance
      // ends: left where the person stepped onto the beam it would shove
      // the balance's body off the beam's line.
      V_t parked{mvPos.x, mvPos.y - kBalanceParkDepth, mvPos.z};
      mpSavedLocoMotion->Beam(&parked);
      mpSavedLocoMotion->Freeze();
      mpLocoMotion = beam;
      beam->InitPhysical((mnFlags & kPsfInWorld) != 0 ? 1 : 0);
      mnFlags |= kPsfTurnToAngle;
    }
  }
  EnterState(kPsBalance);
}

bool PersonSim::IsBalanceFinished() const {
  if (mnState != kPsBalance) return true;
  return mnBalancePhase == kFallStart || mnBalancePhase == kFalling || mnBalancePhase == kFallen ||
         mnBalancePhase == kStop;
}

bool PersonSim::IsBalanceHeld() const { return mnState == kPsBalance && IsPlayerHeldByInterface(); }

void PersonSim::EnterBalance() {
  mnBalancePhase = kWalking;
  mfBalanceTimer = 0.0f;
  mnBalanceUserAnim = 0;
}

void PersonSim::BalanceAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  p->mnBalancePhase += 1;
  p->mfBalanceTimer = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
}

void PersonSim::StateBalance() {
  auto idle = [this]() {
    if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  };
  // A move whose length the state waits for: not queued moves on at once.
  auto playTimed = [this](int move) {
    if (PlayMove(move, 0.0f, BalanceAnimCB, this) == 0) mnBalancePhase += 1;
  };
  switch (mnBalancePhase) {
    case kWalking: {
      // Held by an interface, the person stands as with the stick let go;
      // its locomotion keeps the step it had under way (IsBalanceHeld).
      if (LenSq(mvMoveDir) < kStandStillSq || IsBalanceHeld()) {
        idle();
        PlayMove(kMoveBalanceIdle, 0.0f, nullptr, nullptr);
      } else {
        V_t move = Scale(mvMoveDir, mfBalanceSpeed / std::sqrt(LenSq(mvMoveDir)));
        if (mpLocoMotion != nullptr) mpLocoMotion->CalcMoveAcc(&move);
        PlayMove(mnMoveMode == 0 ? kMoveBalanceWalk : kMoveBalanceWalkBwd, 0.0f, nullptr, nullptr);
      }
      if (mpCharacter != nullptr) mpCharacter->holdPhase = mfBalancePos;
      if (mfBalancePos < kLostBelow || mfBalancePos > kLostAbove) {
        mnBalancePhase = (mnFlags & kPsfBalanceStruggle) != 0 ? kHangStart : kFallStart;
        Run(mpBalanceLoseCB);
      }
      if (mnBalanceUserAnim != 0) mnBalancePhase = kUserAnimStart;
      break;
    }
    case kHangStart:
      idle();
      playTimed(mfBalancePos < kLostBelow ? kMoveBalanceHangRight : kMoveBalanceHangLeft);
      break;
    case kHanging:
      idle();
      mfBalanceTimer -= mfLastDt;
      if (mfBalanceTimer <= 0.0f) {
        mnBalancePhase = kStruggling;
        mfBalancePos = 0.0f;
        Run(mpBalanceHangCB);
      }
      break;
    case kStruggling:
      idle();
      PlayMove(kMoveBalanceStruggle, 0.0f, nullptr, nullptr);
      break;
    case kPullUpStart:
      idle();
      playTimed(kMoveBalancePullUp);
      break;
    case kPullingUp:
      idle();
      mfBalanceTimer -= mfLastDt;
      if (mfBalanceTimer <= 0.0f) mnBalancePhase = kWalking;
      break;
    case kFallStart:
      idle();
      playTimed(mfBalancePos < 0.5f ? kMoveBalanceFailRight : kMoveBalanceFailLeft);
      break;
    case kFalling:
      idle();
      mfBalanceTimer -= mfLastDt;
      // Once per fall: at the fall note, or at the animation's end without one.
      if (mpBalanceFallCB != nullptr) {
        const bool note = mpCharacter != nullptr && (mpCharacter->GetNotesMaskAnim() & kFallNote) != 0;
        if (note || mfBalanceTimer <= 0.0f) {
          Run(mpBalanceFallCB);
          mnBalancePhase = kFallen;
        }
      }
      break;
    case kFallen:
      idle();
      break;
    case kUserAnimStart:
      PlayAnimID(mnBalanceUserAnim, 0, nullptr, 0.0f, BalanceAnimCB, this, kUserAnimBlend, 0);
      mnBalancePhase = kUserAnimWaiting;
      break;
    case kUserAnimPlaying:
      mfBalanceTimer -= mfLastDt;
      if (mfBalanceTimer <= 0.0f) {
        mnBalanceUserAnim = 0;
        mnBalancePhase = kWalking;
      }
      break;
    case kStop:
      mnNextState = kPsIdle;
      break;
    default:  // kUserAnimWaiting and any other value
      break;
  }
}

void PersonSim::ExitBalance() {
  if (mpCharacter != nullptr) mpCharacter->CancelLoadingAnim();
  if (mpSavedLocoMotion != nullptr && mpDesc->mode != kPersonMoveModeSplineProxy) {
    mnFlags &= ~kPsfTurnToAngle;
    // Where ground lies under the feet (within the proxy's width) the body
    // steps off the beam's line onto it: the feet stay on the ground and
    // the proxy, whose centre is its radius above the feet, is put there. With
    // no ground in reach it is raised clear of what it balanced on and falls.
    const f32 radius = mpDesc->proxyradius;
    const V_t from{mvPos.x, mvPos.y + 2.0f * radius, mvPos.z};
    const V_t to{mvPos.x, mvPos.y - 2.0f * radius, mvPos.z};
    f32 fraction = 1.0f;
    V_t normal{0, 1, 0};
    if (HavokPhysics::DoRayCast(&from, &to, HavokLocoMotion::kLayerPlayer, &fraction, &normal, nullptr) != 0) {
      mvPos.y = std::fmax(mvPos.y, from.y - fraction * (from.y - to.y));
      V_t centre{mvPos.x, mvPos.y + radius, mvPos.z};
      mpSavedLocoMotion->Beam(&centre);
    } else {
      mvPos.y += 2.0f * radius;
      mpSavedLocoMotion->Beam(&mvPos);
    }
    mpSavedLocoMotion->Freeze();
    mpLocoMotion->Destroy();
    delete mpLocoMotion;
    mpLocoMotion = mpSavedLocoMotion;
    mpSavedLocoMotion = nullptr;
  }
}
