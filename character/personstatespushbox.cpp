// The push-box step state (13): walk to a box's interaction point, turn to
// it, grab it, push, pull or carry it while the player steers, and let it
// go. The box moves itself; the person rides on the box's interaction matrix
// and a held box follows the right hand.
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/animkeys.h"
#include "character/locomotion.h"
#include "character/personmarkers.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/personstatelinks.h"

using namespace personmath;

namespace {

constexpr int kBoxMoveIdle = 1;
constexpr int kMoveTurnLeft = 3;
constexpr int kMoveTurnRight = 4;
constexpr int kMoveWalkFwd = 5;
constexpr int kMovePushIn = 53;
constexpr int kMovePushForward = 54;
constexpr int kMovePushBackward = 55;
constexpr int kMovePushIdle = 56;
constexpr int kMovePushOut = 57;
constexpr int kMovePickUpLowIn = 58;
constexpr int kMovePickUpLowOut = 59;
constexpr int kMovePickUpHighIn = 60;
constexpr int kMovePickUpHighOut = 61;
constexpr int kMoveCarryForward = 63;
constexpr int kMoveCarryBackward = 64;
constexpr int kMoveCarryTurnLeft = 65;
constexpr int kMoveCarryTurnRight = 66;
constexpr int kMoveCarryIdle = 67;

constexpr u32 kNoteGrab = 0x2000u;  // grab point, release point
// Share of the remaining angle turned per second, so the turn slows as it nears its end: with a
// 0.02 s step, a tenth of what is left.
constexpr f32 kBoxTurnRate = 5.0f;
// Radians, about one degree.
constexpr f32 kFacedWithin = 0.017f;

// A full step runs walk, grab start, waiting, grab, push, release start, waiting, release. The
// phase after a wait is held in mnPushBoxNextPhase.
enum : s8 {
  kBoxWalk = 0,
  kBoxGrabStart = 1,
  kBoxGrab = 2,
  kBoxPush = 3,
  kBoxReleaseStart = 4,
  kBoxRelease = 5,
  kBoxWaiting = 6
};

}  // namespace

void PersonSim::InitPushBoxStep() {
  mpPushBox = nullptr;
  mfPushBoxTimer = 0.0f;
  mfPushBoxAngle = 0.0f;
  mnPushBoxPhase = 0;
  mnPushBoxNextPhase = 0;
}

// Returns 0 and changes nothing, the stored callback included, for a null box, a step already
// running or a person in the air.
int PersonSim::DoPushBoxStep(PersonPushBox* box, int side, void (*doneCB)(void*), void* arg) {
  if (box == nullptr || mnState == kPsPushBoxStep || IsInAir() != 0) return 0;
  mpfPushBoxDoneCB = doneCB;
  mpPushBoxDoneArg = arg;
  // The old state is left first, and the box and side are set before EnterState, because
  // EnterPushBoxStep reads both and dereferences the box.
  ExitState();
  mpPushBox = box;
  mnPushBoxSide = static_cast<s8>(side != 0 ? 1 : 0);
  EnterState(kPsPushBoxStep);
  return 1;
}

// Refuses with 0 while the box is moving; otherwise the next state step starts the release
// animation.
int PersonSim::StopPushingBoxStep() {
  if (mpPushBox != nullptr && mpPushBox->IsMoving() != 0) return 0;
  mnPushBoxPhase = kBoxReleaseStart;
  return 1;
}

// Only leaves a request: the push phase serves it once the box stands still. EnterPushBoxStep
// clears it, so a request made before the step starts is lost.
void PersonSim::ForcePushBoxStepExit() {
  mbPushBoxForceExit = 1;
  if (mpPushBox != nullptr) mpPushBox->StopPushSfx();
}

// Drops the pointer without calling into the box. The person is detached first because it rides on
// a matrix the box supplied; the next state step finds null and finishes.
void PersonSim::ForgetPushBox(PersonPushBox* box) {
  if (box == nullptr || mpPushBox != box) return;
  if ((mnFlags & kPsfAttached) != 0) DoDetach();
  mbPushBoxHolding = 0;
  mpPushBox = nullptr;
}

void PersonSim::FinishPushBoxStep() {
  // The state is left before the callbacks run, so they find the person idle and the box pointer
  // already cleared.
  SwitchState(kPsIdle);
  if (mpfPushBoxDoneCB != nullptr) mpfPushBoxDoneCB(mpPushBoxDoneArg);
  if (mpfForceIdleCB != nullptr) {
    const ForceIdleFn cb = mpfForceIdleCB;
    // Cleared before the call, so it runs once and the callback may install a new one.
    mpfForceIdleCB = nullptr;
    cb(mpForceIdleArg, this);
  }
}

void PersonSim::EnterPushBoxStep() {
  mnPushBoxPhase = kBoxWalk;
  const Mtx_t& m = *mpPushBox->GetInteractPos(mvPos, mnPushBoxSide == 0 ? 1 : 0);
  mfPushBoxTimer = WalkTime(std::sqrt(LenSq(Sub(Row(m, 3), mvPos))), mpDesc->speedWalk);
  mnFlags |= kPsfAngleLocked;
  mbPushBoxHolding = 0;
  mpPushBox->SetInUse(this);
  // The box's interaction rows lie along its main axes.
  const V_t z = Row(m, 2);
  // Picks one of four headings, measured as atan2(z.z, z.x) like the riding yaw in Update: a row
  // of (0, 0, 1) gives pi/2, and (-1, 0, 0) gives pi.
  if (z.x == 0.0f) {
    mfPushBoxAngle = z.z > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
  } else {
    mfPushBoxAngle = z.x > 0.0f ? 0.0f : kPi;
  }
  mbPushBoxForceExit = 0;
  SetPhysical(0);
}

// Receives the animation's length and moves the phase on. A null animation counts as zero seconds,
// so a timed grab or release ends at its next update.
void PersonSim::PushBoxStepAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  const f32 length = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
  p->mfPushBoxTimer = length;
  // The next phase is kBoxPush just for push and carry moves, so the box's move gets the
  // animation's length and a grab or release sets none.
  if (p->mnPushBoxNextPhase == kBoxPush && p->mpPushBox != nullptr) p->mpPushBox->SetMoveTime(length);
  p->mnPushBoxPhase = p->mnPushBoxNextPhase;
}

void PersonSim::StatePushBoxStep() {
  PersonPushBox* box = mpPushBox;
  if (box == nullptr) {
    // The box went away under the person: the step is over as after a
    // release, so that whoever waits for its end hears of it.
    FinishPushBoxStep();
    return;
  }
  const bool pickUp = box->CanPickUp() != 0;
  auto notesHit = [this]() {
    return mpCharacter != nullptr && (static_cast<u32>(mpCharacter->GetNotesMainAnim()) & kNoteGrab) != 0u;
  };
  // The hand marker is relative to the body, so it is multiplied by the body's matrix; without a
  // marker the box is placed at the body matrix itself.
  auto handMtx = [this](const Mtx_t& base) {
    const Mtx_t* hand = FindMarker(kMarkerRightHand);
    return hand != nullptr ? Mul(*hand, base) : base;
  };
  auto handUpdate = [&]() {
    if (mbPushBoxHolding != 0) box->MoveBox(handMtx(mRenderMtx));
  };
  auto playTimed = [this](int move, s8 next) {
    // Stored before PlayMove, since the callback reads it.
    mnPushBoxNextPhase = next;
    PlayMove(move, 0.0f, PushBoxStepAnimCB, this);
  };

  switch (mnPushBoxPhase) {
    case kBoxGrabStart:
      if (pickUp) {
        playTimed(mnPushBoxSide == 0 ? kMovePickUpHighIn : kMovePickUpLowIn, kBoxGrab);
      } else {
        playTimed(kMovePushIn, kBoxGrab);
      }
      mnPushBoxPhase = kBoxWaiting;
      box->SendEnterMessage();
      break;
    case kBoxGrab:
      // The timer and the grab note are independent: the timer's end attaches the person and opens
      // the push phase, while the note makes the box follow the hand.
      mfPushBoxTimer -= mfLastDt;
      if (mfPushBoxTimer <= 0.0f) {
        mnPushBoxPhase = kBoxPush;
        DoAttach(box->GetInteractPos(mvPos, mnPushBoxSide == 0 ? 1 : 0), 1, 0, nullptr);
      }
      if (notesHit()) {
        mbPushBoxHolding = 1;
        box->GrabBox();
      }
      handUpdate();
      break;
    case kBoxPush:
      // A forced exit waits for the box to finish its current move.
      if (mbPushBoxForceExit != 0 && box->IsMoving() == 0) {
        mnPushBoxPhase = kBoxReleaseStart;
        handUpdate();
        break;
      }
      // The result picks the animation: 2, for example, plays 64 for a box that is carried and 55
      // for one that is pushed. Other values start no move.
      switch (box->ApplyPushForce(mvMoveDir)) {
        case 1:
          playTimed(pickUp ? kMoveCarryForward : kMovePushForward, kBoxPush);
          break;
        case 2:
          playTimed(pickUp ? kMoveCarryBackward : kMovePushBackward, kBoxPush);
          break;
        case 3:
          playTimed(kMoveCarryTurnLeft, kBoxPush);
          break;
        case 4:
          playTimed(kMoveCarryTurnRight, kBoxPush);
          break;
        default:
          break;
      }
      if (box->IsMoving() == 0) PlayMove(pickUp ? kMoveCarryIdle : kMovePushIdle, 0.0f, nullptr, nullptr);
      handUpdate();
      break;
    case kBoxReleaseStart: {
      // Type 0 depends on whether the box can be picked up, types 1 and 2 use the high put-down,
      // and any other type uses the push-out move.
      const int type = box->GetReleaseType();
      int move = kMovePushOut;
      if (type == 0) {
        move = pickUp ? kMovePickUpLowOut : kMovePushOut;
      } else if (type == 1 || type == 2) {
        move = kMovePickUpHighOut;
      }
      playTimed(move, kBoxRelease);
      mnPushBoxPhase = kBoxWaiting;
      break;
    }
    case kBoxRelease:
      // Checked before the timer, so a note in the animation's last update still releases the box
      // here. Clearing the holding flag also stops the MoveBox call below from moving a released
      // box.
      if (notesHit()) {
        DoDetach();
        box->ReleaseBox();
        box->SetInUse(nullptr);
        mbPushBoxHolding = 0;
      }
      if (mbPushBoxHolding != 0) box->MoveBox(handMtx(mMtx));
      mfPushBoxTimer -= mfLastDt;
      if (mfPushBoxTimer <= 0.0f) {
        box->SendExitMessage();
        FinishPushBoxStep();
      }
      break;
    case kBoxWaiting:
      break;  // the animation's callback moves on
    default: {  // kBoxWalk and any value above
      const f32 d = Shortest(mfPushBoxAngle - mfAngle);
      // The walk ends by time, not by arrival; the turn towards the box runs during the walk and
      // goes on after it.
      mfPushBoxTimer -= mfLastDt;
      mfAngle += kBoxTurnRate * d * mfLastDt;
      if (mfPushBoxTimer > 0.0f) {
        V_t target = Row(*box->GetInteractPos(mvPos, 0), 3);
        // Height is dropped so the walk velocity stays horizontal. An offset of (3, 0, 4) at speed
        // 2 gives (1.2, 0, 1.6).
        target.y = mvPos.y;
        const V_t to = Sub(target, mvPos);
        const f32 len = std::sqrt(LenSq(to));
        V_t vel = len > 0.0f ? Scale(to, mpDesc->speedWalk / len) : V_t{};
        if (mpLocoMotion != nullptr) mpLocoMotion->SetVelocity(&vel);
        PlayMove(kMoveWalkFwd, 0.0f, nullptr, nullptr);
      } else {
        V_t still{};
        if (mpLocoMotion != nullptr) mpLocoMotion->SetVelocity(&still);
        PlayMove(d < 0.0f ? kMoveTurnLeft : kMoveTurnRight, 0.0f, nullptr, nullptr);
        // The grab waits until the person has stopped and faces the box.
        if (std::fabs(d) < kFacedWithin) {
          PlayMove(kBoxMoveIdle, 0.0f, nullptr, nullptr);
          mnPushBoxPhase = kBoxGrabStart;
        }
      }
      break;
    }
  }
}

void PersonSim::ExitPushBoxStep() {
  // A person that leaves before the release note (its animation had none,
  // or something else switched the state) lets go of the box too: it would
  // ride on the box's matrix, and the box would keep a person that left.
  if (mpPushBox != nullptr) {
    if ((mnFlags & kPsfAttached) != 0) DoDetach();
    if (mbPushBoxHolding != 0) mpPushBox->ReleaseBox();
    mbPushBoxHolding = 0;
    mpPushBox->SetInUse(nullptr);
  }
  mnFlags &= ~kPsfAngleLocked;
  if (mpCharacter != nullptr) {
    mpCharacter->hold = 0;
    // PushBoxStepAnimCB writes the timer and phase without checking the state, so a pending load
    // is cancelled before they are reset.
    mpCharacter->CancelLoadingAnim();
  }
  mpPushBox = nullptr;
  mfPushBoxTimer = 0.0f;
  mfPushBoxAngle = 0.0f;
  mnPushBoxPhase = mnPushBoxNextPhase = 0;
  // Undoes the SetPhysical(0) made on entry.
  SetPhysical(1);
}
