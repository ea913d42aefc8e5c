// The resting states of a person: idle (with its turn animations), spawn
// (with its fade-in), run (walks and runs by the wanted move) and cutscene.
#include <cmath>

#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"

using namespace personmath;

namespace {

// Moves of the animation tables.
constexpr int kMoveIdle = 1;
constexpr int kMoveSpawn = 2;
constexpr int kMoveTurnLeft = 3;
constexpr int kMoveTurnRight = 4;
constexpr int kMoveWalk[4] = {5, 6, 7, 8};  // forward, backward, left, right
constexpr int kMoveRun[4] = {9, 10, 11, 12};

constexpr f32 kMinMoveSq = 0.09f;  // a move of 0.3 makes the body run
constexpr f32 kAlongWish = 0.2f;   // moving along the wish at least this much plays a walk or run
constexpr s32 kSpawnRequested = 100;
constexpr s32 kSpawnPlaying = 200;

// The turn move from c toward t, or idle within the threshold; a negative
// threshold always turns.
int TurnMove(f32 t, f32 c, f32 threshold) {
  // Callers pass the angle the body can cover in this frame as the threshold, so a rest that small
  // does not start a turn animation.
  if (threshold >= 0.0f && std::fabs(Wrap2Pi(t) - Wrap2Pi(c)) <= threshold) return kMoveIdle;
  // A shortest way of exactly zero selects the right turn, which a negative threshold can reach
  // even when the angles agree.
  return Shortest(t - c) < 0.0f ? kMoveTurnLeft : kMoveTurnRight;
}

}  // namespace

void PersonSim::EnterIdle() {
  if (mpLocoMotion == nullptr) return;
  mpLocoMotion->SetPhysicalInternal(1);
  mpLocoMotion->CalcIdleAcc();
}

// Picks a move first and a next state last. StateRun leaves below the same kMinMoveSq at which
// this state starts running, so one wish length never satisfies both.
void PersonSim::StateIdle() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  mfLeanTarget = 0.0f;
  mfMinVelY = 0.0f;

  const bool turnToAngle = (mnFlags & kPsfTurnToAngle) != 0;
  const bool turningAnims = (mnFlags & kPsfAllowTurningAnims) != 0;
  const bool altFacing = (mnFlags & kPsfUseAltFacing) != 0;
  // The angle turned in one frame: a TurnSpeed of 4 and a step of 0.05 give 0.2, so a facing
  // within 0.2 of the goal plays idle.
  const f32 turnStep = static_cast<f32>(mpDesc->TurnSpeed) * mfLastDt;
  int move = kMoveIdle;
  if (turnToAngle) {
    if (!turningAnims) {
      move = kMoveIdle;
    } else if (mnPlayer > 0) {
      move = TurnMove(altFacing ? mfAltAngle : mfAngle, mfFacing, turnStep);
    } else if (altFacing) {
      // A non-player facing its alternative angle turns every frame.
      move = TurnMove(mfAltAngle, mfFacing, -1.0f);
    } else {
      move = TurnMove(mfAngle, mfFacing, turnStep);
    }
  } else if (turningAnims) {
    // Without turn-to-angle the goal is compared with mfTurnFromAngle instead of the facing, with
    // an eighth of a full turn per second as the limit.
    move = TurnMove(mfAngle, mfTurnFromAngle, (kPi / 4.0f) * mfLastDt);
  }
  PlayMove(move, 0.0f, nullptr, nullptr);

  // Air is tested first, so a person who is both moving and off the ground falls instead of
  // running.
  if (IsInAir() != 0) {
    mnNextState = kPsAir;
  } else if (LenSq(mvMoveDir) >= kMinMoveSq) {
    mnNextState = kPsRun;
  }
  mnFlags &= ~kPsfStandingJump;
}

// Until this runs the phase stays at requested and StateSpawn neither fades nor ends. A length of
// zero gives an inverse of zero, so the next update shows full alpha and goes to idle.
void PersonSim::SpawnAnimCB(Character*, void* user, SkelAnim* anim) {
  auto* person = static_cast<PersonSim*>(user);
  const f32 length = SkelAnim_Duration(anim) / ANIM_TICKS_PER_SECOND;
  person->mnSpawnPhase = kSpawnPlaying;
  person->mfSpawnTimer = length;
  person->mfSpawnInvDuration = length > 0.0f ? 1.0f / length : 0.0f;
}

void PersonSim::EnterSpawn() {
  mnFlags |= kPsfSpawning;
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
  mfTurnFromAngle = WrapPi(mfAngle);
  // Set before PlayMove, so that a callback made during that call would not have its phase
  // overwritten.
  mnSpawnPhase = kSpawnRequested;
  PlayMove(kMoveSpawn, 0.0f, SpawnAnimCB, this);

  if (ComponentContainerMgr::mpMgr != nullptr && mpDesc->spawneffect != 0u) {
    // Lying on its back: up along the body's backward axis.
    Mtx_t at{};
    SetRow(&at, 0, Row(mMtx, 0), 0.0f);
    SetRow(&at, 1, Scale(Row(mMtx, 2), -1.0f), 0.0f);
    SetRow(&at, 2, {0.0f, 1.0f, 0.0f}, 0.0f);
    SetRow(&at, 3, Row(mMtx, 3), 1.0f);
    // No pointer to the effect is kept, so the hold returned with it is given up at once.
    if (ComponentContainer* effect = ComponentContainerMgr::CreateContainer(&at, mpDesc->spawneffect, 0, 0, 0, nullptr)) {
      effect->Release();
    }
  }
  // StateSpawn sets no alpha before the callback has come, so the person has to be hidden here.
  if (mpDesc->isspawnwithalpha != 0 && mpCharacter != nullptr) SetAlpha(0.0f);
}

void PersonSim::StateSpawn() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
  mfLeanTarget = 0.0f;
  mfMinVelY = 0.0f;
  mfSpawnTimer -= mfLastDt;
  if (mnSpawnPhase != kSpawnPlaying) return;
  // With a length of 2 the inverse is 0.5; at 1.5 left the alpha is 1 - 1.5 * 0.5 = 0.25.
  if (mpDesc->isspawnwithalpha != 0 && mpCharacter != nullptr) SetAlpha(1.0f - mfSpawnTimer * mfSpawnInvDuration);
  if (mfSpawnTimer <= 0.0f) mnNextState = kPsIdle;
}

// Full alpha is restored here as well, because the state may be left in the middle of the fade.
void PersonSim::ExitSpawn() {
  mnFlags &= ~kPsfSpawning;
  if (mpCharacter != nullptr) SetAlpha(1.0f);
}

void PersonSim::EnterRun() {
  if (mpLocoMotion != nullptr) mpLocoMotion->SetPhysicalInternal(1);
}

void PersonSim::StateRun() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcMoveAcc(&mvMoveDir);
  // The ground's velocity is taken off, so being carried by a moving floor does not count as
  // walking.
  const V_t along = Unit(Sub(mvVel, mvGroundVel));
  const V_t wish = Unit(mvMoveDir);
  int move = kMoveIdle;
  // Both vectors have unit length, so this is a cosine: 0.2 allows about 78 degrees between
  // movement and wish. A person pushing against a wall falls below it and plays idle while staying
  // in this state.
  if (Dot(along, wish) > kAlongWish) {
    // A mode outside the tables falls back to forward, which keeps the index within their four
    // entries.
    const int mode = mnMoveMode >= 0 && mnMoveMode <= 3 ? mnMoveMode : 0;
    move = (mnFlags & kPsfRunSpeed) != 0 ? kMoveRun[mode] : kMoveWalk[mode];
    // Sideways moves take the lean away; forward and backward leave the target as it was set
    // elsewhere.
    if (mode == 2 || mode == 3) mfLeanTarget = 0.0f;
  } else {
    mfLeanTarget = 0.0f;
  }
  PlayMove(move, 0.0f, nullptr, nullptr);
  mfMinVelY = 0.0f;

  if (IsInAir() != 0) {
    mnNextState = kPsAir;
  } else if (LenSq(mvMoveDir) < kMinMoveSq) {
    mnNextState = kPsIdle;
  }
  mnFlags &= ~kPsfStandingJump;
}

void PersonSim::EnterCutscene() { EnterIdle(); }

void PersonSim::StateCutscene() {
  if (mpLocoMotion != nullptr) mpLocoMotion->CalcIdleAcc();
}
