/*
 * Drives an NPC's goals as a state machine: choose a goal, build its plan, run it, choose again.
 * Update ages the refused functions and then calls Step, which falls through the states in order,
 * so one step can go from a fresh start to a running plan. The goals function answers through
 * AddGoal, which keeps the best proposal in mPending; a winner that differs is copied to mCurrent,
 * and its function builds mPlan.
 */
#include "ai/aigoalmgr.h"

#include "ai/ainpc.h"
#include "ai/aiworlddb.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace {

void HoldFunction(VM::VMObject* fn) {
  if (fn != nullptr) VM::LockObject(fn);
}

// Function references outlive the machine only at shutdown, when there is
// nothing left to release.
void ReleaseFunction(VM::VMObject* fn) {
  if (fn != nullptr && VM::IsCreated()) VM::UnlockObject(fn);
}

// The owner's script table in the argument slot, or nil.
void PutTable(VM::VarType* slot, AiNpc* owner) {
  VM::VMObject* table = owner != nullptr ? owner->GetTalmyrTable() : nullptr;
  if (table != nullptr) {
    VM::SetTable(slot, table);
  } else {
    VM::SetNil(slot);
  }
}

}  // namespace

// ---- AiGoal ----

void AiGoal::Reset() {
  ReleaseFunction(mpFunction);
  mpFunction = nullptr;
  for (int i = mnCount - 1; i >= 0; --i) {
    if (mapEntries[i] != nullptr) mapEntries[i]->UnLock();
    mapEntries[i] = nullptr;
  }
  mnCount = 0;
  mfPriority = 0.0f;
}

void AiGoal::SetFunction(VM::VMObject* function, float priority) {
  // The new function is held before the old one is released: if both are the same object,
  // releasing first could drop its last reference.
  HoldFunction(function);
  ReleaseFunction(mpFunction);
  mpFunction = function;
  mfPriority = priority;
}

void AiGoal::AddEntry(AiWorldDbEntry* entry) {
  if (mnCount >= kMaxEntries || entry == nullptr) return;
  entry->Lock();
  mapEntries[mnCount++] = entry;
}

void AiGoal::CopyFrom(const AiGoal& other) {
  Reset();
  SetFunction(other.mpFunction, other.mfPriority);
  for (int i = 0; i < other.mnCount; ++i) AddEntry(other.mapEntries[i]);
}

bool AiGoal::SameAs(const AiGoal& other) const {
  if (mpFunction != other.mpFunction) return false;
  for (int i = 0; i < mnCount; ++i) {
    for (int j = 0; j < other.mnCount; ++j) {
      if (mapEntries[i] != other.mapEntries[j]) return false;
    }
  }
  return true;
}

// ---- AiGoalMgr ----

AiGoalMgr::~AiGoalMgr() {
  mPlan.Init();
  mPending.Reset();
  mCurrent.Reset();
  ForgetFailed();
}

void AiGoalMgr::Init(AiNpc* owner, u32 goalsFunction, u32 initFunction) {
  mpOwner = owner;
  mnGoalsFunction = goalsFunction;
  mnInitFunction = initFunction;
  Reset();
}

void AiGoalMgr::Reset() {
  ++mnEpoch;
  mPending.Reset();
  mCurrent.Reset();
  mPlan.Init();
  ForgetFailed();
  mnState = kNotStarted;
  mnLastOutcome = kNothingToReport;
  mbChanged = 0;
}

void AiGoalMgr::ForgetFailed() {
  for (int i = 0; i < mnFailedCount; ++i) ReleaseFunction(maFailed[i].function);
  mnFailedCount = 0;
}

void AiGoalMgr::AgeFailed(float dt) {
  int i = 0;
  while (i < mnFailedCount) {
    maFailed[i].timeLeft -= dt;
    // A refusal lasts until its time goes below zero: from 2.0 with steps of 0.5 it stands at 0.0
    // after four updates, still refused, and the fifth removes it.
    if (maFailed[i].timeLeft < 0.0f) {
      ReleaseFunction(maFailed[i].function);
      // The last entry fills the gap and brings its reference along, so the move needs no hold or
      // release.
      maFailed[i] = maFailed[--mnFailedCount];
      continue;  // the entry moved here is aged in this pass too
    }
    ++i;
  }
}

void AiGoalMgr::RememberFailed(VM::VMObject* function) {
  // With eight functions already refused, a further failure goes unrecorded.
  if (mnFailedCount >= kMaxFailed || function == nullptr) return;
  HoldFunction(function);
  maFailed[mnFailedCount++] = {function, kFailedRefusal};
}

bool AiGoalMgr::IsRefused(const VM::VMObject* function) const {
  for (int i = 0; i < mnFailedCount; ++i) {
    if (maFailed[i].function == function) return true;
  }
  return false;
}

AiGoal* AiGoalMgr::AddGoal(int, float priority, VM::VMObject* function) {
  // Only a strictly higher priority wins, and a reset goal starts at 0, so proposals of 0 or less
  // lose. Of 1.0, 3.0, 3.0 and 2.0 in turn, the first 3.0 stays.
  if (!(mPending.mfPriority < priority)) return nullptr;
  if (IsRefused(function)) return nullptr;
  mPending.Reset();
  mPending.SetFunction(function, priority);
  return &mPending;
}

void AiGoalMgr::CallGoalsFunction() {
  const int base = VM::mnSafeStackIndex;
  PutTable(&VM::mpStack[base], mpOwner);
  VM::SetNumber(&VM::mpStack[base + 1], static_cast<float>(mnLastOutcome));
  VM::Call(mnGoalsFunction, base, 2, -1);
}

void AiGoalMgr::CallPlanFunction() {
  const int base = VM::mnSafeStackIndex;
  PutTable(&VM::mpStack[base], mpOwner);
  for (int i = 0; i < mCurrent.mnCount; ++i) VM::SetUserdata(&VM::mpStack[base + 1 + i], mCurrent.mapEntries[i]->ScriptWord());
  VM::Call(mCurrent.mpFunction, base, 1 + mCurrent.mnCount, -1);
}

bool AiGoalMgr::Step() {
  const u32 epoch = mnEpoch;
  if (mnState == kNotStarted) {
    if (mnInitFunction != 0) {
      const int base = VM::mnSafeStackIndex;
      PutTable(&VM::mpStack[base], mpOwner);
      VM::Call(mnInitFunction, base, 1, -1);
      // If the script called Init or Reset, mnEpoch has moved on; setting mnState now would
      // overwrite the fresh kNotStarted.
      if (mnEpoch != epoch) return false;
    }
    mnState = kChoosing;
  }
  if (mnState == kChoosing) {
    mPending.Reset();
    // A class without a goals function has nothing to choose from.
    if (mnGoalsFunction != 0) CallGoalsFunction();
    if (mnEpoch != epoch) return false;
    if (mPending.IsEmpty()) {
      // The state stays kChoosing, so the next step asks the goals function again, now passing
      // kGoalFailed.
      mnLastOutcome = kGoalFailed;
      return true;
    }
    if (mCurrent.SameAs(mPending)) {
      mbChanged = 0;
    } else {
      mbChanged = 1;
      mCurrent.CopyFrom(mPending);
    }
    mnState = kBuildingPlan;
  }
  if (mnState == kBuildingPlan) {
    if (mbChanged != 0) {
      mPlan.Init();
      CallPlanFunction();
      if (mnEpoch != epoch) return false;
    }
    mnState = kRunningPlan;
  }
  if (mnState == kRunningPlan) {
    switch (mPlan.Update()) {
      case AiPlan::kRunning:
        mnLastOutcome = kNothingToReport;
        break;
      case AiPlan::kCompleted:
        mnLastOutcome = kPlanCompleted;
        mnState = kChoosing;
        // With its function null, mCurrent differs from the next winner, so even the same goal
        // gets a newly built plan.
        mCurrent.Reset();
        break;
      case AiPlan::kFailed:
        // Only a failure is remembered for refusal; an aborted plan reports the same outcome
        // without adding its function to the list.
        RememberFailed(mCurrent.mpFunction);
        [[fallthrough]];
      case AiPlan::kAborted:
        mnLastOutcome = kGoalFailed;
        mnState = kChoosing;
        mCurrent.Reset();
        break;
      default:
        break;
    }
  }
  return true;
}

void AiGoalMgr::Update() {
  if (!VM::IsCreated()) return;
  AgeFailed(mpOwner != nullptr ? mpOwner->mVars.mfDeltaTime : 0.0f);
  for (int i = 0; i < kMaxStepsPerUpdate; ++i) {
    // A plan that ends lets the next goal be chosen in the same update; the limit of five steps
    // keeps plans that end at once from looping forever.
    if (!Step() || mnState == kRunningPlan) return;
  }
}
