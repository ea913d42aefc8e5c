/*
 * Carries out the melee and throw steps of a plan. SwitchTo stills or aims the body, asks it for
 * the move and passes the answer to Started, which sets the busy bit and loads the recovery timer.
 * Update then waits for the body to leave the move's state and counts the recovery down in frame
 * time. The busy bit sits in the NPC's shared variables, so the last Update clears it, and the
 * destructor does so again for a plan cleared midway.
 */
#include "ai/actattack.h"

#include <cmath>
#include <cstdlib>

#include "ai/aimath.h"
#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "character/personsim.h"

namespace {

using aimath::kPi;

// A uniform draw in [0, 1] in steps of 1/10000.
float Roll() { return static_cast<float>(std::rand() % 10001) * 0.0001f; }
}  // namespace

ActBodyMove::~ActBodyMove() { Vars()->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagBusy); }

// A refused move leaves the busy bit as it was, and Update then reports kFailed on its first call.
void ActBodyMove::Started(bool accepted) {
  mnPhase = 0;
  if (!accepted) {
    mnResult = kFailed;
    return;
  }
  mfTimer = mfRecovery;
  Vars()->mnFlags |= AiNpcVariables::kFlagBusy;
  mnResult = kRunning;
}

int ActBodyMove::Update() {
  if (mnResult != kRunning) return mnResult;
  if (mnPhase == 0) {
    // The Update that sees the body leave the state only changes phase; the countdown begins with
    // the next one.
    if (Body()->mnState != mnMoveState) mnPhase = 1;
  } else {
    mfTimer -= Vars()->mfDeltaTime;
    if (mfTimer < 0.0f) {
      mnResult = kDone;
      Vars()->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagBusy);
    }
  }
  return mnResult;
}

AiAttackDefinition::~AiAttackDefinition() = default;

ActAttackMelee::ActAttackMelee(AiNpcVariables* vars, float recovery, u32 attackId)
    : ActBodyMove(vars, recovery, kPsAttack), mDefinition(attackId) {}

ActAttackMelee::~ActAttackMelee() {
  // The body keeps playing from the definition it was given: an attack cut
  // short by its plan's clearing must not go on reading this one once the
  // action's page is reused.
  if (PersonSim* body = Body()) body->ForgetAttackDef(&mDefinition);
}

void ActAttackMelee::SwitchTo(const AiPlanSharedData*) {
  PersonSim* body = Body();
  const V_t still{0, 0, 0};
  body->SetMoveDirection(&still);
  Started(body->DoAttack(&mDefinition, 0) != 0);
}

ActThrowAt::ActThrowAt(AiNpcVariables* vars, AiWorldDbEntry* entry, const float params[6])
    : ActBodyMove(vars, params[2], kPsThrow), mEntry(entry) {
  SetParams(params);
  // Paired with the UnLock in the destructor; the point constructor leaves mEntry null and takes
  // no lock.
  if (entry != nullptr) entry->Lock();
}

ActThrowAt::ActThrowAt(AiNpcVariables* vars, const V_t& point, const float params[6])
    : ActBodyMove(vars, params[2], kPsThrow), mvPoint(point) {
  SetParams(params);
}

void ActThrowAt::SetParams(const float params[6]) {
  mfValue = params[0];
  mfHeightOffset = params[1];
  mfAccuracy = std::fmin(std::fmax(params[3], 0.0f), 1.0f);
  mfMissMin = params[4];
  mfMissMax = params[5];
}

ActThrowAt::~ActThrowAt() {
  if (mEntry) mEntry->UnLock();
}

void ActThrowAt::SwitchTo(const AiPlanSharedData*) {
  const AiWorldDbEntry* e = mEntry.get();
  if (e != nullptr && e->HasPosition() == 0) {
    // The target is gone: the throw is skipped, busy until the action goes.
    mfTimer = mfRecovery;
    // Update returns at once when the result is not kRunning, so here only the destructor clears
    // the bit.
    Vars()->mnFlags |= AiNpcVariables::kFlagBusy;
    mnResult = kDone;
    return;
  }
  // A copy, so that the height offset and the miss below do not move the entry's own position.
  V_t target = e != nullptr ? *e->GetPosition() : mvPoint;
  target.y += mfHeightOffset;
  // Accuracy 1 never misses, because a draw cannot exceed 1.
  if (Roll() > mfAccuracy) {
    const float distance = mfMissMin + (mfMissMax - mfMissMin) * Roll();
    // The draw of -50 to 50 spans -pi to pi in steps of 3.6 degrees; 25 gives pi/2, a miss purely
    // along z. The angle is in world axes, not relative to the thrower.
    const float angle = kPi * 0.02f * static_cast<float>((std::rand() % 101) - 50);
    target.x += distance * std::cos(angle);
    target.z += distance * std::sin(angle);
  }
  Started(Body()->DoThrow(&target, mfValue) != 0);
}
