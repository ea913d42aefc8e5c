// The ledge state (14): grab a ledge's edge from the air, hang, pull up onto
// it; climb down over an edge into the hanging position; or try a pull-up
// from the ground and fail. While the person hangs or climbs it is not
// physical: the state drives its velocity so that each move takes exactly
// its animation's length.
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/personstatelinks.h"

using namespace personmath;

namespace {

constexpr int kMoveLedgeIdle = 68;
constexpr int kMoveLedgeIn = 69;
constexpr int kMoveLedgePullUp = 70;
constexpr int kMoveLedgeDownGrab = 71;
constexpr int kMoveLedgePullUpFail = 72;
constexpr u32 kPullUpSound = 0x10089232u;
constexpr f32 kLedgeTurnRate = 5.0f;
constexpr f32 kHangPull = 20.0f;  // how hard the grab pulls the feet to the hang position

// Sub-steps.
constexpr s32 kGrab = 100, kGrabMoving = 101;
constexpr s32 kHang = 200, kHanging = 201;
constexpr s32 kPullUp = 300, kPullingUp = 301;
constexpr s32 kClimbDown = 400, kClimbingDown = 401;
constexpr s32 kFail = 500, kFailing = 501;

}  // namespace

int PersonSim::GrabLedge(PersonLedge* ledge, const V_t* point, const V_t* normal, LedgeMode mode) {
  if (mode == kLedgeFailPullUp && IsInAir() != 0) return 0;
  if (mnState == kPsLedge || mnState == kPsUserAnim || mnState == kPsDead) return 0;
  ExitState();
  if (ledge != nullptr) {
    ledge->AddLedgePerson(this);
    mpLedge = ledge;
    const f32 up = mpDesc->animupoffset;
    mvLedgeHangPos = Add(Sub(*point, V_t{0, up, 0}), Scale(*normal, mpDesc->animinfwdoffset));
    mvLedgeTopPos = Sub(Add(mvLedgeHangPos, V_t{0, up, 0}), Scale(*normal, mpDesc->animoutfwdoffset));
    mfLedgeAngle = WrapPi(std::atan2(-normal->z, -normal->x));
  }
  switch (mode) {
    case kLedgeGrab:
    case kLedgeGrabHigh:
      mnLedgePhase = kGrab;
      break;
    case kLedgeClimbDown:
      mnLedgePhase = kClimbDown;
      break;
    case kLedgeFailPullUp:
      mnLedgePhase = kFail;
      break;
  }
  EnterState(kPsLedge);
  return 1;
}

void PersonSim::EnterLedge() {
  mnFlags &= ~kPsfSmoothTurn;
  if (mnLedgePhase != kFail && mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(0);
}

void PersonSim::ExitLedge() {
  if (mpCharacter != nullptr) mpCharacter->CancelLoadingAnim();
  if (mpLedge != nullptr) {
    mpLedge->RemoveLedgePerson(this);
    mpLedge = nullptr;  // the ledge clears it; a ledge that did not is not kept
  }
  mnFlags |= kPsfSmoothTurn;
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
}

void PersonSim::LedgeAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  p->mnLedgePhase += 1;
  const f32 length = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
  p->mfLedgeTimer = p->mfLedgeDuration = length;
  // An animation of no length covers its distance at once: no velocity.
  const f32 lenSq = LenSq(p->mvLedgeMove);
  p->mvLedgeMove =
      length > 0.0f && lenSq > 0.0f ? Scale(p->mvLedgeMove, p->mfLedgeDist / (length * std::sqrt(lenSq))) : V_t{};
}

void PersonSim::StateLedge() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  auto setVelocity = [this](V_t v) {
    if (mpLocoMotion != nullptr) mpLocoMotion->SetVelocity(&v);
  };
  // Held by an interface the person hangs or climbs on in the first frame
  // after, with the time its move had left (its locomotion keeps the
  // velocity it has, untaken meanwhile).
  if (IsLedgeHeld()) return;
  mfLedgeTimer -= mfLastDt;
  // After hanging: up onto the ledge when it allows, else let go.
  auto leaveHang = [this]() {
    if (mpLedge != nullptr && mpLedge->CanPullUp() != 0) {
      mnLedgePhase = kPullUp;
    } else {
      SwitchState(kPsIdle);
    }
  };
  // The move to a goal in the next animation's length.
  auto moveTo = [this](const V_t& goal) {
    mvLedgeMove = Sub(goal, mvPos);
    mfLedgeDist = std::sqrt(LenSq(mvLedgeMove));
  };

  switch (mnLedgePhase) {
    case kGrab:
      PlayMove(kMoveLedgeIn, 0.0f, LedgeAnimCB, this);
      break;
    case kGrabMoving:
      mfAngle += kLedgeTurnRate * Shortest(mfLedgeAngle - mfAngle) * mfLastDt;
      setVelocity(Scale(Sub(mvLedgeHangPos, mvPos), kHangPull));
      if (mfLedgeTimer <= 0.0f) mnLedgePhase = kHang;
      break;
    case kHang:
      if (mpDesc->hangtime > 0.0f) {
        mfLedgeTimer = mpDesc->hangtime;
        PlayMove(kMoveLedgeIdle, 0.0f, nullptr, nullptr);
        mnLedgePhase = kHanging;
      } else {
        leaveHang();
      }
      break;
    case kHanging:
      setVelocity({0, 0, 0});
      if (mfLedgeTimer <= 0.0f) leaveHang();
      break;
    case kPullUp:
      moveTo(mvLedgeTopPos);
      PlayMove(kMoveLedgePullUp, 0.0f, LedgeAnimCB, this);
      PersonSim_PlaySound(kPullUpSound, mvPos);
      break;
    case kPullingUp:
      setVelocity(mvLedgeMove);
      if (mfLedgeTimer <= 0.0f) SwitchState(kPsIdle);
      break;
    case kClimbDown:
      moveTo(mvLedgeHangPos);
      mfAngle = mfLedgeAngle;
      PlayMove(kMoveLedgeDownGrab, 0.0f, LedgeAnimCB, this);
      break;
    case kClimbingDown:
      setVelocity(mvLedgeMove);
      if (mfLedgeTimer <= 0.0f) mnLedgePhase = kHang;
      break;
    case kFail:
      mfLedgeDist = 0.0f;
      if (PlayMove(kMoveLedgePullUpFail, 0.0f, LedgeAnimCB, this) == 0) mnLedgePhase = kFailing;
      setVelocity({0, 0, 0});
      break;
    case kFailing:
      if (mfLedgeTimer <= 0.0f) SwitchState(kPsIdle);
      break;
    default:
      break;
  }
}
