/*
 * Provides the memory that plan actions live in and the steering maths they share. Actions are
 * built in pages of a single pool, so none can be made before Initialize. The angle helpers keep
 * headings within half a turn of zero, and the steering step turns a target or an avoidance
 * direction into the movement vector given to the body, keeping that vector in the caller's record
 * for the next step.
 */
#include "ai/actionbase.h"

#include <cmath>

#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "character/personsim.h"
#include "core/mempool.h"

MemPool* ActionMemPool::mActionMem = nullptr;

namespace {

using aimath::kPi;
using aimath::kTwoPi;

}  // namespace

PersonSim* ActionBase::Body() const { return Vars()->mpPersonSim; }

void ActionMemPool::Initialize() {
  if (mActionMem == nullptr) mActionMem = new MemPool(kPages, kPageSize);
}

void ActionMemPool::Destroy() {
  delete mActionMem;
  mActionMem = nullptr;
}

void* ActionMemPool::AllocPage() { return mActionMem != nullptr ? mActionMem->AllocDataPage(kPageSize, 0) : nullptr; }

void ActionMemPool::DeleteAction(ActionBase* action) {
  if (action == nullptr) return;
  // The destructor runs first because it still reads the action's fields, such as references to
  // unlock. The action pointer doubles as the page address, since New builds the object at the
  // start of its page.
  action->~ActionBase();
  if (mActionMem != nullptr) mActionMem->DeletePage(action);
}

int ActionMemPool::NumFree() { return mActionMem != nullptr ? mActionMem->GetNumFree() : 0; }

// Corrects by a single turn, so the input must lie within three pi of zero: 3.5 becomes -2.783.
float AiWrapAngle(float a) {
  if (a > kPi) return a - kTwoPi;
  if (a < -kPi) return a + kTwoPi;
  return a;
}

float AiWrapAngleDiff(float d) {
  if (std::fabs(d) <= kPi) return d;
  // The sign flips with the way round: 4 becomes -2.283 and -4 becomes 2.283.
  return (std::fabs(d) - kTwoPi) * (d >= 0.0f ? 1.0f : -1.0f);
}

float ActionUtilsInterpAngle(float a, float b, float t) {
  a = AiWrapAngle(a);
  b = AiWrapAngle(b);
  const float d = AiWrapAngleDiff(b - a);
  // From 3 to -3 the difference is 0.283, not -6. The sum is not wrapped again, so t = 1 gives
  // 3.283, the same heading as -3.
  return a + std::fmin(t, 1.0f) * d;
}

float ActionUtilsLookAt(const V_t* from, const V_t* to) {
  V_t d{to->x - from->x, 0.0f, to->z - from->z};
  // Points that nearly coincide are left unnormalized; if they coincide exactly, the heading comes
  // out as 0.
  if (d.x * d.x + d.z * d.z > 1e-5f) V_Norm(&d);
  return std::atan2(d.z, d.x);
}

void ActionUtilsInitMoveToVars(ActionUtilsMoveToVars* v, float speed) {
  v->mvDirection = {0, 0, 0};
  v->mvTarget = {0, 0, 0};
  v->mfDistSq = 1e9f;
  v->mfSpeed = speed;
  v->mfSpeedFactor = 1.0f;
}

namespace {

// The avoidance direction the side rule picks.
const V_t& AvoidDirBySide(const AiNpcVariables* vars, const PersonSim* body) {
  switch (vars->mnMoveSide) {
    case 1:
      return vars->mvAvoidDir2;
    case 2:
    case 3: {
      // Sides 2 and 3 choose by where the body's heading lies relative to the first direction.
      // With a heading of 1.0 and a first direction at 0.4, d is 0.6: side 2 takes the first, side
      // 3 the second. When d is 0 both take the second.
      const float d = AiWrapAngleDiff(body->mfAngle - std::atan2(vars->mvAvoidDir1.z, vars->mvAvoidDir1.x));
      const bool first = vars->mnMoveSide == 2 ? d > 0.0f : d < 0.0f;
      return first ? vars->mvAvoidDir1 : vars->mvAvoidDir2;
    }
    default:
      return vars->mvAvoidDir1;
  }
}

}  // namespace

int ActionUtilsMoveTo(AiNpcVariables* vars, ActionUtilsMoveToVars* v) {
  PersonSim* body = vars->mpPersonSim;
  // Drops the flag GenFace sets for turning; both leave it alone while the body is stunned.
  if (body->mnState != kPsStunned) body->mnFlags &= ~kPsfTurnToAngle;
  V_t d{v->mvTarget.x - body->mvPos.x, v->mvTarget.y - body->mvPos.y, v->mvTarget.z - body->mvPos.z};
  v->mfDistSq = d.x * d.x + d.y * d.y + d.z * d.z;
  vars->mvDesiredDir = d;
  V_Norm(&vars->mvDesiredDir);

  V_t n;
  const u16 flags = vars->mnFlags;
  if ((flags & AiNpcVariables::kFlagAvoidValid) == 0 || (flags & AiNpcVariables::kFlagIgnoreAvoidance) != 0) {
    V_Slerp(&n, &v->mvDirection, &vars->mvDesiredDir, 1.0f);
    if (n.x * n.x + n.y * n.y + n.z * n.z > 1e-5f) V_Norm(&n);
  } else {
    const V_t& a = AvoidDirBySide(vars, body);
    const V_t& g = body->mvGroundNormal;
    // Removes the part along the ground normal, taken as unit length, so the step follows the
    // slope. For a = (1, 0, 0) and g = (0.6, 0.8, 0), along is 0.6 and n is (0.64, -0.48, 0); the
    // lost length is made up by V_SetLength below.
    const float along = a.x * g.x + a.y * g.y + a.z * g.z;
    n = {a.x - along * g.x, a.y - along * g.y, a.z - along * g.z};
  }

  int result;
  if (n.x * n.x + n.y * n.y + n.z * n.z < 0.001f || (flags & AiNpcVariables::kFlagBlocked) != 0) {
    n = {0, 0, 0};
    result = body->SetMoveDirection(&n);
  } else {
    V_t scaled;
    V_SetLength(&scaled, &n, v->mfSpeed * v->mfSpeedFactor);
    n = scaled;
    result = body->SetMoveDirection(&n);
  }
  v->mvDirection = n;
  return result;
}
