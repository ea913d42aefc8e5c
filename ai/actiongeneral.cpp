/*
 * Handles the plan steps that do their work on becoming current, by changing a value, starting a
 * voice line or queuing a call, along with the timed wait. Mood and avoidance save the old value
 * in SwitchTo and put it back in Undo, so Undo relies on SwitchTo having run.
 */
#include "ai/actiongeneral.h"

#include "ai/ainpc.h"
#include "ai/aivomanager.h"
#include "character/personsim.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

int ActionWait::Update() {
  // Tested before the subtraction: 0.1 seconds at 0.06 per frame runs twice and is done on the
  // third Update.
  if (mfRemaining <= 0.0f) return kDone;
  mfRemaining -= Vars()->mfDeltaTime;
  return kRunning;
}

void ActionRestartPlan::SwitchTo(const AiPlanSharedData*) {
  // Counts down before Update tests it: a count of 2 goes to 1 and 0, restarting each time, then
  // to -1, which lets the plan go on.
  if (mbCounting != 0) --mnCount;
}

void ActionSetMood::SwitchTo(const AiPlanSharedData*) {
  PersonSim* body = Body();
  mnSavedMood = body->mnMood;
  body->mnMood = static_cast<s32>(mnMood);
}

void ActionSetMood::Undo() { Body()->mnMood = mnSavedMood; }

void GenIgnoreAvoidance::SwitchTo(const AiPlanSharedData*) {
  AiNpcVariables* vars = Vars();
  mnSavedBit = vars->mnFlags & AiNpcVariables::kFlagIgnoreAvoidance;
  if (mnOn != 0) {
    vars->mnFlags |= AiNpcVariables::kFlagIgnoreAvoidance;
  } else {
    vars->mnFlags &= static_cast<u16>(~AiNpcVariables::kFlagIgnoreAvoidance);
  }
}

void GenIgnoreAvoidance::Undo() {
  AiNpcVariables* vars = Vars();
  // Only this one bit is restored, so other flags changed in the meantime keep their values.
  vars->mnFlags = static_cast<u16>((vars->mnFlags & ~AiNpcVariables::kFlagIgnoreAvoidance) | mnSavedBit);
}

void GenPlayVO::SwitchTo(const AiPlanSharedData*) {
  PersonSim* body = Body();
  AiVoManager::Play(&body->mvPos, body, Vars()->mpVOLookup, mnLine, nullptr, true);
}

int GenPlayVO::Update() {
  if (mnWait == 0) return kDone;
  // The query passes the same position pointer as Play and does not name the line.
  return AiVoManager::IsVoPlaying(&Body()->mvPos) != 0 ? kRunning : kDone;
}

void GenReevaluateGoals::SwitchTo(const AiPlanSharedData*) { mNpc->mnAiFlags |= AiNpc::kAiReevaluate; }

GenScriptCall::GenScriptCall(AiNpcVariables* vars, VM::VMObject* function) : ActionBase(vars), mFunction(function) {
  if (function != nullptr) VM::LockObject(function);
}

GenScriptCall::~GenScriptCall() {
  // The plan may outlive the script VM, so the unlock is skipped once the VM is gone.
  if (mFunction && VM::IsCreated()) VM::UnlockObject(mFunction.get());
}

void GenScriptCall::SwitchTo(const AiPlanSharedData*) {
  if (mFunction) DScriptMgr::DelayedCall(mFunction.get(), 0, VM::mnSafeStackIndex);
}
