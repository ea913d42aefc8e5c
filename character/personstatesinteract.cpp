// The interact state (6): the person walks to an interaction point (or turns
// to it in place), plays the point's in animation, its loop animation a
// number of times or until the interaction is ended, and its out animation,
// telling the point as each of them ends. The entry points that take a
// point into use and end the interaction are here too.
#include <cmath>

#include "character/animtable.h"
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

// Counts through the interaction in mnInteractPhase, where each animation owns three values: the
// base asks for it, base + 1 waits for it to start and base + 2 plays it. UseInteractComponent
// fills maInteractParams and the target angle before the state is entered; InteractAnimCB makes
// the step from waiting to playing and sets the timer. The point may vanish on the way, so
// mpInteract is tested before each use and the state goes on without it.
constexpr s32 kInteractWalk = 0;
constexpr s32 kInteractIn = 100;
constexpr s32 kInteractInPlaying = 102;
constexpr s32 kInteractLoop = 200;
constexpr s32 kInteractLoopPlaying = 202;
constexpr s32 kInteractOut = 300;
constexpr s32 kInteractOutPlaying = 302;
constexpr s32 kInteractWaiting = 1;

constexpr int kInteractMoveWalkFwd = 5;
constexpr f32 kInteractTurnRate = 5.0f;
constexpr f32 kAnimBlend = 5.0f;
constexpr u32 kLoopNotes = 0x0F000000u;  // note flags the point hears of
constexpr s32 kLoopUntilEnded = -1;

}  // namespace

// Returns 1 when a use was started, also for a point without animations, which is only activated
// and leaves the state unchanged. Ending a running interaction returns 0.
int PersonSim::UseInteractComponent(PersonInteractPoint* point, int mode) {
  if (mnState == kPsInteract) {
    // A second use of a point ends the running interaction.
    if (point != nullptr && point->Activate(mode, this) != 0) mnInteractActive = 0;
    return 0;
  }
  if (mnState != kPsIdle && mnState != kPsRun && mnState != kPsUserAnim) return 0;
  if (point == nullptr || point->Activate(mode, this) == 0) return 0;
  if (point->AnimWord(0) == 0 && point->AnimWord(1) == 0 && point->AnimWord(2) == 0) return 1;
  // Copied because word 3 is counted down during the loop, and because the ids must outlive the
  // point if it is forgotten.
  for (int i = 0; i < 4; ++i) maInteractParams[i] = point->AnimWord(i);
  mnInteractActive = point->Interaction();
  V_t pos{}, dir{};
  point->GetAnimPos(&pos, &dir);
  // Either looks from the person toward the point or takes over the direction the point gives.
  const V_t face = (point->Flags() & PersonInteractPoint::kFacePoint) != 0 ? Sub(pos, mvPos) : dir;
  mfInteractAngle = std::atan2(face.z, face.x);
  mpInteract = point;
  // Paired with RemoveUser in ExitInteract, which runs while mpInteract is still set.
  point->AddUser(this);
  SwitchState(kPsInteract);
  return 1;
}

// Takes effect only in a loop that runs until ended; a loop with a count still plays its remaining
// rounds.
void PersonSim::EndInteractComponent() {
  if (mnState == kPsInteract) mnInteractActive = 0;
}

// After this the state continues from the copied ids, sends no more messages and does not call
// RemoveUser. Another point than the one in use is ignored.
void PersonSim::ForgetInteractPoint(PersonInteractPoint* point) {
  if (point == nullptr || mpInteract != point) return;
  mpInteract = nullptr;
  mnInteractActive = 0;
}

void PersonSim::EnterInteract() {
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
  mnInteractPhase = kInteractWalk;
  mfLeanTarget = 0.0f;
  V_t pos{}, dir{};
  if (mpInteract != nullptr) mpInteract->GetAnimPos(&pos, &dir);
  // The walk ends when this time is over, not when the point is reached.
  mfInteractTimer = WalkTime(std::sqrt(LenSq(Sub(pos, mvPos))), mpDesc->speedWalk);
}

void PersonSim::InteractAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* p = static_cast<PersonSim*>(user);
  p->mfInteractTimer = anim != nullptr ? SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND : 0.0f;
  p->mnInteractPhase += 1;
}

void PersonSim::StateInteract() {
  mfInteractTimer -= mfLastDt;
  // Closes a share of the remaining angle in every phase: with a step of 0.02 the share is 0.1, so
  // a difference of 1 becomes 0.9 and then 0.81.
  mfAngle += kInteractTurnRate * Shortest(mfInteractAngle - mfAngle) * mfLastDt;

  // Word i of the point: a move of the table or an animation id.
  auto play = [this](int i) {
    if (mpInteract != nullptr && (mpInteract->Flags() & PersonInteractPoint::kAnimsByMove) != 0) {
      PlayMove(AnimTable::ParseMoveFromCrc32(mpInteract->AnimWord(i)), 0.0f, InteractAnimCB,
               this);
    } else {
      // Uses mpCharacter without a test, so each caller checks it before calling play.
      mpCharacter->PlayAnim(maInteractParams[i], 0, nullptr, 0.0f, InteractAnimCB, this, kAnimBlend, 0,
                            AnimSelectedCB, this, 0);
    }
  };
  auto loopDone = [this]() {
    mnInteractPhase = kInteractOut;
    if (mpInteract != nullptr) mpInteract->SendLoopAnimationDoneMessage();
  };

  switch (mnInteractPhase) {
    case kInteractIn:
      if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
      if (mpCharacter != nullptr && maInteractParams[0] != 0) {
        // Set before play, so that a callback made at once steps 101 to 102 and is not
        // overwritten.
        mnInteractPhase = kInteractIn + kInteractWaiting;
        play(0);
      } else {
        // Without an in animation the loop follows directly, and the point gets no message that
        // the in animation ended.
        mnInteractPhase = kInteractLoop;
      }
      break;
    case kInteractInPlaying:
      if (mfInteractTimer <= 0.0f) {
        if (mpInteract != nullptr) mpInteract->SendInAnimationDoneMessage();
        mnInteractPhase = kInteractLoop;
      }
      break;
    case kInteractLoop:
      if (mpCharacter != nullptr) {
        mnInteractPhase = kInteractLoop + kInteractWaiting;
        play(1);
      } else {
        mnInteractPhase = kInteractOut;
      }
      break;
    case kInteractLoopPlaying:
      if (mpCharacter != nullptr && (mpCharacter->GetNotesMainAnim() & kLoopNotes) != 0 && mpInteract != nullptr) {
        mpInteract->SendNoteMessage();
      }
      if (maInteractParams[3] == kLoopUntilEnded) {
        if (mnInteractActive == 0) {
          loopDone();  // at once, cutting the loop short
        } else if (mfInteractTimer <= 0.0f) {
          mnInteractPhase = kInteractLoop;
        }
      } else if (mfInteractTimer <= 0.0f) {
        // Counted after a round has been played: 3 goes to 2, 1 and 0 and gives three rounds,
        // while a count of 0 still gives one.
        maInteractParams[3] -= 1;
        if (maInteractParams[3] > 0) {
          mnInteractPhase = kInteractLoop;
        } else {
          loopDone();
        }
      }
      break;
    case kInteractOut:
      if (mpCharacter != nullptr && maInteractParams[2] != 0) {
        mnInteractPhase = kInteractOut + kInteractWaiting;
        play(2);
      } else {
        mnNextState = kPsIdle;
      }
      break;
    case kInteractOutPlaying:
      if (mfInteractTimer <= 0.0f) {
        if (mpInteract != nullptr) mpInteract->SendOutAnimationDoneMessage();
        mnNextState = kPsIdle;
      }
      break;
    case kInteractIn + kInteractWaiting:
    case kInteractLoop + kInteractWaiting:
    case kInteractOut + kInteractWaiting:
      break;  // the animation's callback moves on
    default: {  // kInteractWalk and any other value
      // Without a point, or with one that is only to be faced, there is nowhere to walk, so the in
      // animation comes next.
      if (mpInteract == nullptr || (mpInteract->Flags() & PersonInteractPoint::kFacePoint) != 0) {
        mnInteractPhase = kInteractIn;
        break;
      }
      V_t pos{}, dir{};
      mpInteract->GetAnimPos(&pos, &dir);
      const V_t to = Sub(pos, mvPos);
      const f32 len = std::sqrt(LenSq(to));
      // Aimed anew each frame at the point's current position. Standing exactly on it gives no
      // velocity instead of a division by zero.
      V_t vel = len > 0.0f ? Scale(to, mpDesc->speedWalk / len) : V_t{0, 0, 0};
      if (mpLocoMotion != nullptr) mpLocoMotion->SetVelocity(&vel);
      PlayMove(kInteractMoveWalkFwd, 0.0f, nullptr, nullptr);
      if (mfInteractTimer <= 0.0f) mnInteractPhase = kInteractIn;
      break;
    }
  }
}

// Clears the pointer last, so that a later interaction does not begin with the old point.
void PersonSim::ExitInteract() {
  if (mpCharacter != nullptr) mpCharacter->CancelLoadingAnim();
  if (mpInteract != nullptr) mpInteract->RemoveUser(this);
  mpInteract = nullptr;
}
