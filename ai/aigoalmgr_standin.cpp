// STANDIN for goals and plans: see aigoalmgr.h.
#include <cmath>

#include "ai/aigoalmgr.h"
#include "ai/ainpc.h"
#include "character/personsim.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kArrived = 0.3f;
}  // namespace

// Turns from towards to by at most maxStep radians, the short way round. fmod leaves the
// difference within one full turn either way, so one correction brings it within half a turn. From
// 3.0 to -3.0 with a step of 0.1, the difference of -6.0 becomes about 0.28 and the result is 3.1;
// the result is not wrapped.
float ActionUtilsInterpAngle(float from, float to, float maxStep) {
  float d = std::fmod(to - from, kTwoPi);
  if (d > kPi) d -= kTwoPi;
  if (d < -kPi) d += kTwoPi;
  if (std::fabs(d) <= maxStep) return to;
  return from + (d > 0 ? maxStep : -maxStep);
}

void AiGoalMgr::Init(AiNpc* npc, u32 goalsFunction, u32 goalsInit) {
  mpNpc = npc;
  mnGoalsFunction = goalsFunction;
  mnGoalsInit = goalsInit;
  // The init call waits in this flag until Update finds the machine created.
  mbInitPending = goalsInit != 0 ? 1 : 0;
  mGoal.Reset();
  mnState = kChoosing;
}

void AiGoalMgr::Reset() {
  if (mpNpc != nullptr && mpNpc->mVars.mpPersonSim != nullptr) {
    const V_t still{0, 0, 0};
    // The zero direction replaces the last one Update gave the body.
    mpNpc->mVars.mpPersonSim->SetMoveDirection(&still);
    mpNpc->mVars.mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagTurnSmoothly);
  }
  mGoal.Reset();
  if (mnState != kNotStarted) mnState = kChoosing;
}

void AiGoalMgr::Update() {
  if (mpNpc == nullptr || mnState == kNotStarted) return;
  AiNpcVariables& vars = mpNpc->mVars;
  PersonSim* body = vars.mpPersonSim;
  if (body == nullptr) return;
  if (mbInitPending != 0 && VM::IsCreated()) {
    // Cleared before the call, so one Init leads to at most one call.
    mbInitPending = 0;
    if (VM::VMObject* table = mpNpc->GetTalmyrTable()) {
      const int slot = VM::mnSafeStackIndex;
      VM::SetTable(&VM::mpStack[slot], table);
      DScriptMgr::DelayedCall(mnGoalsInit, 1, slot);
    }
  }
  if (mnState == kChoosing) mnState = kRunning;
  if (mnGoalsFunction == 0) return;  // no goal function: nothing to do but stand
  // The stroll: out along the home facing, then back home.
  const V_t ahead{std::cos(vars.mfHomeAngle), 0.0f, std::sin(vars.mfHomeAngle)};
  V_t target = vars.mvHomePos;
  if (mGoal.mnLeg == 0) {
    target.x += ahead.x * kStrollDistance;
    target.z += ahead.z * kStrollDistance;
  }
  V_t to{target.x - body->mvPos.x, 0.0f, target.z - body->mvPos.z};
  const float dist = std::sqrt(to.x * to.x + to.z * to.z);
  if (dist < kArrived) {
    // Arrival swaps the outward and homeward legs; returning here also keeps a zero dist away from
    // the divisions below.
    mGoal.mnLeg ^= 1;
    return;
  }
  vars.mvMoveTarget = target;
  vars.mfTargetAngle = std::atan2(to.z, to.x);
  vars.mnFlags |= AiNpcVariables::kFlagTurnSmoothly;
  // A blocked NPC gets no speed but keeps its move target and target angle.
  const float speed = (vars.mnFlags & AiNpcVariables::kFlagBlocked) != 0 ? 0.0f : kStrollStick;
  const V_t move{to.x / dist * speed, 0.0f, to.z / dist * speed};
  vars.mvDesiredDir = move;
  body->SetMoveDirection(&move);
}
