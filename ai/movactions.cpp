/*
 * Chooses where an NPC goes and moves its body there, one plan action at a time. The position
 * actions write a kind, an entry and a point into the shared plan record as they hand over, and
 * the walking actions read it as they start; the jump carries its own target instead. MovSetPos
 * and MovJumpTo keep their entry locked from construction to destruction. The walking variants
 * change only the steering speed around the common walk, while the combined move and face owns two
 * child actions and drives both each update.
 */
#include "ai/movactions.h"

#include <algorithm>
#include <cmath>

#include "ai/actionfacing.h"
#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "ai/aibody.h"
#include "character/personsim.h"

namespace {

using aimath::DistSq;
using aibody::Stand;

void Lock(AiWorldDbEntry* e) {
  if (e != nullptr) e->Lock();
}
void Unlock(AiWorldDbEntry* e) {
  if (e != nullptr) e->UnLock();
}

V_t Forward(const PersonSim* body) { return {body->mMtx.m[2][0], body->mMtx.m[2][1], body->mMtx.m[2][2]}; }

}  // namespace

// ---- MovSetPos, ActionSetPosHome ----

MovSetPos::MovSetPos(AiNpcVariables* vars, AiWorldDbEntry* entry) : ActionBase(vars), mEntry(entry) { Lock(entry); }

MovSetPos::~MovSetPos() { Unlock(mEntry.get()); }

int MovSetPos::Update() {
  const AiWorldDbEntry* e = mEntry.get();
  // Without an entry the fixed point is the target and cannot be lost, so the action is done at
  // once.
  return e == nullptr || e->HasPosition() != 0 ? kDone : kAborted;
}

void MovSetPos::SwitchFrom(AiPlanSharedData* shared) {
  AiWorldDbEntry* e = mEntry.get();
  shared->mnKind = 1;
  shared->mpEntry = e;
  // An entry without a position leaves the record's point as it was, though the kind and entry are
  // already written.
  if (e == nullptr) {
    shared->mvPos = mvPoint;
  } else if (e->HasPosition() != 0) {
    shared->mvPos = *e->GetPosition();
  }
}

void ActionSetPosHome::SwitchFrom(AiPlanSharedData* shared) {
  shared->mnKind = 1;
  shared->mpEntry = nullptr;
  shared->mvPos = Vars()->mvHomePos;
}

// ---- MovMoveToFlexible, MovRunAwayTo ----

void MovMoveToFlexible::SwitchTo(const AiPlanSharedData* shared) {
  // The limit below is a squared distance, so it means about 5.5 units. Speed 1.0 becomes 0.5, and
  // 0.25 on the next close pass.
  MovMoveTo::SwitchTo(shared);
  // Kept: every later pass of a restarted plan halves it again, down to 0.25.
  if (DistSq(shared->mvPos, Body()->mvPos) < 30.0f) mSteer.mfSpeed = std::max(0.25f, 0.5f * mSteer.mfSpeed);
}

MovRunAwayTo::MovRunAwayTo(AiNpcVariables* vars, float farSpeed, float nearDist, float farDist, float portalRadiusSq,
                           float arriveRadiusSq, int side)
    : MovMoveTo(vars, 0.5f, portalRadiusSq, arriveRadiusSq, side), mfFarSpeed(farSpeed), mfNear(nearDist),
      mfFar(farDist) {}

int MovRunAwayTo::Update() {
  const AiWorldDbEntry* e = mEntry.get();
  const V_t& target = e != nullptr && e->HasPosition() != 0 ? *e->GetPosition() : mvTarget;
  const float dist = std::sqrt(DistSq(Body()->mvPos, target));
  float speed;
  // Speed falls linearly from 1 to mfFarSpeed between the two distances: with far speed 0.4, near
  // 5 and far 15, a distance of 10 gives 0.6 * 0.5 + 0.4 = 0.7.
  if (dist <= mfNear) {
    speed = 1.0f;
  } else if (dist >= mfFar) {
    speed = mfFarSpeed;
  } else {
    // Between the two distances (never equal here: near < dist < far).
    speed = (1.0f - mfFarSpeed) * (1.0f - (dist - mfNear) / (mfFar - mfNear)) + mfFarSpeed;
  }
  mSteer.mfSpeed = speed;
  return MovMoveTo::Update();
}

// ---- ActionDirectMoveTo ----

ActionDirectMoveTo::ActionDirectMoveTo(AiNpcVariables* vars, float speed, float unused, float arriveRadiusSq)
    : ActionBase(vars), mfUnused(unused), mfArriveRadiusSq(arriveRadiusSq) {
  ActionUtilsInitMoveToVars(&mSteer, speed);
}

void ActionDirectMoveTo::SwitchTo(const AiPlanSharedData* shared) {
  mSteer.mvTarget = shared->mvPos;
  mSteer.mvDirection = Forward(Body());
}

void ActionDirectMoveTo::SwitchFrom(AiPlanSharedData*) { Stand(Body()); }

int ActionDirectMoveTo::Update() {
  ActionUtilsMoveTo(Vars(), &mSteer);
  // Both sides are squared: a radius value of 4 means closer than 2 units.
  return mSteer.mfDistSq < mfArriveRadiusSq ? kDone : kRunning;
}

// ---- MovJumpTo ----

MovJumpTo::MovJumpTo(AiNpcVariables* vars, AiWorldDbEntry* entry, u32 pathId, float height, float delay)
    : ActionBase(vars), mEntry(entry), mnPathId(pathId), mfHeight(height), mfDelay(delay) {
  Lock(entry);
}

MovJumpTo::MovJumpTo(AiNpcVariables* vars, const V_t& point, u32 pathId, float height, float delay)
    : ActionBase(vars), mvTarget(point), mnPathId(pathId), mfHeight(height), mfDelay(delay) {}

MovJumpTo::~MovJumpTo() {
  Unlock(mEntry.get());
  Vars()->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagBusy);
}

void MovJumpTo::SwitchTo(const AiPlanSharedData*) {
  mnPhase = 0;
  // Failure is the preset, so each early return below leaves it for Update to report.
  mnResult = kFailed;
  if (const AiWorldDbEntry* e = mEntry.get()) {
    if (e->HasPosition() == 0) return;
    mvTarget = *e->GetPosition();
  }
  PersonSim* body = Body();
  // Kept: a later pass of a restarted plan adds the difference again.
  if (mvTarget.y > body->mvPos.y) mfHeight += mvTarget.y - body->mvPos.y;
  if (body->DoJumpToDest(&mvTarget, mfHeight, static_cast<int>(mnPathId)) == 0) return;
  mfTimer = mfDelay;
  Vars()->mnFlags |= AiNpcVariables::kFlagBusy;
  mnResult = kRunning;
}

int MovJumpTo::Update() {
  if (mnResult != kRunning) return mnResult;
  // Phase 0 waits for the body to leave the jump state; only then does the delay start to count,
  // from the following update on.
  if (mnPhase == 0) {
    if (Body()->mnState != kPsJump) mnPhase = 1;
  } else {
    mfTimer -= Vars()->mfDeltaTime;
    if (mfTimer < 0.0f) mnResult = kDone;
  }
  return mnResult;
}

// ---- MacroMoveToFace ----

MacroMoveToFace::MacroMoveToFace(AiNpcVariables* vars, MovMoveTo* move, GenFace* face)
    : ActionBase(vars), mMove(move), mFace(face) {}

MacroMoveToFace::~MacroMoveToFace() {
  // The action owns both children, so nobody else may delete them.
  ActionMemPool::DeleteAction(mMove.get());
  ActionMemPool::DeleteAction(mFace.get());
}

void MacroMoveToFace::SwitchTo(const AiPlanSharedData* shared) {
  mbMoveActive = 1;
  mbFaceActive = 1;
  mMove->SwitchTo(shared);
  mFace->SwitchTo(shared);
}

void MacroMoveToFace::SwitchFrom(AiPlanSharedData* shared) {
  mMove->SwitchFrom(shared);
  mFace->SwitchFrom(shared);
}

void MacroMoveToFace::Undo() {
  mMove->Undo();
  mFace->Undo();
}

// The face may end early without ending the action. The move's result is returned only by the
// update in which it ends; later updates would give kRunning.
int MacroMoveToFace::Update() {
  int r1 = kRunning;
  if (mbMoveActive != 0) {
    r1 = mMove->Update();
    if (r1 != kRunning) mbMoveActive = 0;
  }
  if (mbFaceActive != 0 && mFace->Update() != kRunning) mbFaceActive = 0;
  return r1;
}

void MacroMoveToFace::Render() {
  if (mbMoveActive != 0) mMove->Render();
  if (mbFaceActive != 0) mFace->Render();
}
