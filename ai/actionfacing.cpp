/*
 * Turns the NPC by posting a turn speed and a target angle in its shared variables; the body's
 * angle is only read here, never written. Each Update works out a heading and sends it through a
 * common gate that gives way while the facing is held. Looking around and GenFace then compare the
 * body's real angle with that heading to decide when to move on, so they progress only as the body
 * actually turns.
 */
#include "ai/actionfacing.h"

#include <cmath>

#include "ai/aibody.h"
#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "character/personsim.h"

namespace {

using aibody::InAir;
using aimath::kDegToRad;

using aimath::kPi;

// The facing request, unless something holds the facing.
void RequestFacing(AiNpcVariables* vars, float speed, float angle) {
  // A held request is dropped, not queued. Updates post theirs again, but the single one from
  // SwitchFrom is lost.
  if (vars->mnHoldFacing != 0) return;
  vars->mfTurnSpeed = speed;
  vars->mfTargetAngle = angle;
}

}  // namespace

int ActionFaceFront::Update() {
  PersonSim* body = Body();
  const V_t v{body->mvVel.x, 0.0f, body->mvVel.z};
  // Below a speed of 0.1, or in the air, the last requested facing stands.
  if (v.x * v.x + v.z * v.z > 0.01f && !InAir(body)) {
    const V_t ahead{body->mvPos.x + body->mvVel.x, body->mvPos.y + body->mvVel.y, body->mvPos.z + body->mvVel.z};
    RequestFacing(Vars(), kPi, ActionUtilsLookAt(&body->mvPos, &ahead));
  }
  return kRunning;
}

void ActionLookAround::SwitchTo(const AiPlanSharedData*) {
  PersonSim* body = Body();
  const V_t still{0, 0, 0};
  body->SetMoveDirection(&still);
  mfBase = body->mfAngle;
  // Wrapped because the sum can pass pi: a base of 3.0 plus 90 degrees is 4.571, stored as -1.712.
  mfFirst = AiWrapAngle(mfBase + mfFirstDeg * kDegToRad);
  mfSecond = AiWrapAngle(mfBase + mfSecondDeg * kDegToRad);
  mnState = 0;
  mbFinished = 0;
}

// Also runs when the plan is cleared midway, so the NPC is asked back to its starting heading
// either way.
void ActionLookAround::SwitchFrom(AiPlanSharedData*) { RequestFacing(Vars(), kPi, mfBase); }

int ActionLookAround::Update() {
  if (mbFinished == 0) {
    const float heading = (mnState == 0) ? mfFirst : (mnState == 2) ? mfSecond : mfBase;
    RequestFacing(Vars(), mfTurnSpeed, heading);
    // Within 0.1 radian, about 5.7 degrees, counts as arrived. The next heading is requested on
    // the following Update.
    if (std::fabs(AiWrapAngleDiff(Body()->mfAngle - heading)) < 0.1f) {
      if (mnState == 3) {
        mbFinished = 1;
      } else {
        ++mnState;
      }
    }
  }
  return mbFinished != 0 ? kDone : kRunning;
}

GenFace::GenFace(AiNpcVariables* vars, float heading, float turnSpeed, float offset)
    : ActionBase(vars), mnKind(kHeading), mfHeading(AiWrapAngle(heading)), mfTurnSpeed(turnSpeed), mfOffset(offset),
      mnFinish(1) {
  // Set on construction, not in SwitchTo, so it already applies while the action waits its turn in
  // the plan.
  vars->mnFlags |= AiNpcVariables::kFlagTurnSmoothly;
}

GenFace::GenFace(AiNpcVariables* vars, AiWorldDbEntry* entry, float turnSpeed, float offset)
    : ActionBase(vars), mnKind(kEntry), mEntry(entry), mfTurnSpeed(turnSpeed), mfOffset(offset), mnFinish(0) {
  vars->mnFlags |= AiNpcVariables::kFlagTurnSmoothly;
  if (entry != nullptr) entry->Lock();
}

GenFace::GenFace(AiNpcVariables* vars, const V_t& point, float turnSpeed, float offset)
    : ActionBase(vars), mnKind(kPoint), mvPoint(point), mfTurnSpeed(turnSpeed), mfOffset(offset), mnFinish(1) {
  vars->mnFlags |= AiNpcVariables::kFlagTurnSmoothly;
}

GenFace::~GenFace() {
  Vars()->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagTurnSmoothly);
  if (mEntry) mEntry->UnLock();
}

int GenFace::Update() {
  PersonSim* body = Body();
  // In the air nothing is requested and the action cannot finish.
  if (InAir(body)) return kRunning;
  float h = mfHeading;
  if (mnKind == kEntry) {
    const AiWorldDbEntry* e = mEntry.get();
    if (e == nullptr || e->HasPosition() == 0) return kDoneTargetLost;
    const V_t* at = e->GetPosition();
    const float dx = at->x - body->mvPos.x;
    const float dz = at->z - body->mvPos.z;
    // Within 0.5 of the entry on the ground plane the direction would swing wildly, so the last
    // request stands.
    if (dx * dx + dz * dz <= 0.25f) return kRunning;
    h = ActionUtilsLookAt(&body->mvPos, at);
  } else if (mnKind == kPoint) {
    h = ActionUtilsLookAt(&body->mvPos, &mvPoint);
  }
  h += mfOffset;
  RequestFacing(Vars(), mfTurnSpeed, h);
  // h may lie beyond pi after the offset, so the difference is wrapped. With h at 4.0 and the body
  // at -2.2, 6.2 becomes -0.083, which counts as reached.
  if (mnFinish != 0 && std::fabs(AiWrapAngleDiff(h - body->mfAngle)) < kReached) return kDone;
  if (body->mnState != kPsStunned) body->mnFlags |= kPsfTurnToAngle;
  return kRunning;
}
