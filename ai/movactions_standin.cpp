// STANDIN for the path-following move and the actions that need the AI map
// or the city's interaction points. Until the map's sectors, portals and
// path search are built:
// - MovMoveTo walks straight at its target (an entry it follows, or a
//   point), with the arrival and stuck tests and the facing of the real
//   move, and without portals, jump links or re-planning;
// - MovSetPosBackOff finds no point (every candidate lies outside the map);
// - MovSetPosClosest takes the target itself as the closest point;
// - MovSetPosInteract and MovInteract fail (no interaction point is known).
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "ai/movactions.h"
#include "character/personsim.h"

namespace {

float DistSq(const V_t& a, const V_t& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// ---- MovMoveTo ----

MovMoveTo::MovMoveTo(AiNpcVariables* vars, float speed, float portalRadiusSq, float arriveRadiusSq, int side)
    : ActionBase(vars), mfPortalRadiusSq(portalRadiusSq), mfArriveRadiusSq(arriveRadiusSq),
      mnSide(static_cast<s8>(side)) {
  ActionUtilsInitMoveToVars(&mSteer, speed);
  vars->mnFlags |= AiNpcVariables::kFlagTurnSmoothly;
}

MovMoveTo::~MovMoveTo() {
  Vars()->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagTurnSmoothly);
  if (mEntry) mEntry->UnLock();
}

void MovMoveTo::SwitchTo(const AiPlanSharedData* shared) {
  AiNpcVariables* vars = Vars();
  vars->mnMoveSide = mnSide;
  vars->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagStuck);
  if (mEntry) mEntry->UnLock();
  mEntry.set(shared->mpEntry);
  if (mEntry) mEntry->Lock();
  mvTarget = shared->mvPos;
  vars->mvMoveTarget = mvTarget;
  const PersonSim* body = Body();
  mSteer.mvTarget = mvTarget;
  mSteer.mvDirection = {body->mMtx.m[2][0], body->mMtx.m[2][1], body->mMtx.m[2][2]};
  mfStuckTimer = kStuckPeriod;
  mfBestDistSq = 999999.0f;
  mnResult = kRunning;
  mbFace = 1;
}

void MovMoveTo::SwitchFrom(AiPlanSharedData*) {
  const V_t still{0, 0, 0};
  Body()->SetMoveDirection(&still);
  Vars()->mvMoveTarget = {0, 0, 0};
}

int MovMoveTo::Update() {
  if (mnResult != kRunning) return mnResult;
  AiNpcVariables* vars = Vars();
  PersonSim* body = Body();
  if (const AiWorldDbEntry* e = mEntry.get(); e != nullptr && e->HasPosition() != 0) {
    mvTarget = *e->GetPosition();
    mSteer.mvTarget = mvTarget;
    vars->mvMoveTarget = mvTarget;
  }
  ActionUtilsMoveTo(vars, &mSteer);
  if (mSteer.mfDistSq < mfArriveRadiusSq) {
    mnResult = kDone;
  } else if (body->mnState != kPsJump) {
    mfStuckTimer -= vars->mfDeltaTime;
    if (mfStuckTimer <= 0.0f) {
      mfStuckTimer = kStuckPeriod;
      const float d2 = DistSq(body->mvPos, mSteer.mvTarget);
      if (d2 == mfBestDistSq) {
        vars->mnFlags |= AiNpcVariables::kFlagStuck;
        mnResult = kAborted;
      } else if (d2 < mfBestDistSq) {
        mfBestDistSq = d2;
      }
    }
  }
  if (mbFace != 0 && vars->mnHoldFacing == 0) {
    vars->mfTurnSpeed = 3.14159265f;
    vars->mfTargetAngle = ActionUtilsLookAt(&body->mvPos, &mSteer.mvTarget);
  }
  return mnResult;
}

// ---- MovSetPosBackOff ----

MovSetPosBackOff::MovSetPosBackOff(AiNpcVariables* vars, AiWorldDbEntry* entry, float distance)
    : ActionBase(vars), mEntry(entry), mfDistance(distance) {
  if (entry != nullptr) entry->Lock();
}

MovSetPosBackOff::~MovSetPosBackOff() {
  if (mEntry) mEntry->UnLock();
}

void MovSetPosBackOff::SwitchFrom(AiPlanSharedData* shared) {
  shared->mnKind = 1;
  shared->mpEntry = nullptr;
  shared->mvPos = mvChosen;
}

int MovSetPosBackOff::Update() { return kFailed; }

// ---- MovSetPosClosest ----

MovSetPosClosest::MovSetPosClosest(AiNpcVariables* vars, AiWorldDbEntry* entry, int mode)
    : ActionBase(vars), mEntry(entry), mnMode(static_cast<s16>(mode)) {
  if (entry != nullptr) entry->Lock();
  mvResult = vars->mpPersonSim != nullptr ? vars->mpPersonSim->mvPos : V_t{0, 0, 0};
}

MovSetPosClosest::MovSetPosClosest(AiNpcVariables* vars, const V_t& point, int mode)
    : ActionBase(vars), mvPoint(point), mnMode(static_cast<s16>(mode)) {
  mvResult = vars->mpPersonSim != nullptr ? vars->mpPersonSim->mvPos : V_t{0, 0, 0};
}

MovSetPosClosest::~MovSetPosClosest() {
  if (mEntry) mEntry->UnLock();
}

void MovSetPosClosest::SwitchFrom(AiPlanSharedData* shared) {
  shared->mnKind = 1;
  shared->mpEntry = mEntry.get();
  shared->mvPos = mvResult;
}

int MovSetPosClosest::Update() {
  if (const AiWorldDbEntry* e = mEntry.get()) {
    if (e->HasPosition() == 0) return kFailed;
    mvResult = *e->GetPosition();
  } else {
    mvResult = mvPoint;
  }
  return kDone;
}

// ---- MovSetPosInteract, MovInteract ----

void MovSetPosInteract::SwitchFrom(AiPlanSharedData* shared) {
  shared->mnKind = 1;
  shared->mpEntry = nullptr;
  shared->mvPos = mvResult;
}

int MovSetPosInteract::Update() { return kFailed; }

void MovInteract::SwitchTo(const AiPlanSharedData*) { mnResult = kFailed; }

int MovInteract::Update() { return mnResult; }
