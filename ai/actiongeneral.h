// Plan steps that move nothing: waiting, restarting the plan, the body's
// mood, the ignore-avoidance bit, a voice line, a new choice of goals and a
// script call.
#pragma once

#include "ai/actionbase.h"

class AiNpc;
namespace VM {
struct VMObject;
}

class ActionWait : public ActionBase {
 public:
  ActionWait(AiNpcVariables* vars, float seconds) : ActionBase(vars), mfSeconds(seconds) {}
  void SwitchTo(const AiPlanSharedData*) override { mfRemaining = mfSeconds; }
  int Update() override;

  f32 mfSeconds;
  f32 mfRemaining = 0;
};

// Restarts the plan `count` times (for ever with 0, never when negative),
// then lets it go on. The count survives the restarts: the action keeps it.
class ActionRestartPlan : public ActionBase {
 public:
  ActionRestartPlan(AiNpcVariables* vars, int count)
      : ActionBase(vars), mnCount(static_cast<s16>(count)), mbCounting(count > 0 ? 1 : 0) {}
  void SwitchTo(const AiPlanSharedData*) override;
  int Update() override { return mnCount >= 0 ? kRestartPlan : kDone; }

  s16 mnCount;
  u8 mbCounting;
};

class ActionSetMood : public ActionBase {
 public:
  ActionSetMood(AiNpcVariables* vars, u32 mood) : ActionBase(vars), mnMood(mood) {}
  void SwitchTo(const AiPlanSharedData*) override;
  void Undo() override;
  int Update() override { return kDone; }

  u32 mnMood;
  s32 mnSavedMood = 0;
};

class GenIgnoreAvoidance : public ActionBase {
 public:
  GenIgnoreAvoidance(AiNpcVariables* vars, int on) : ActionBase(vars), mnOn(on) {}
  void SwitchTo(const AiPlanSharedData*) override;
  void Undo() override;
  int Update() override { return kDone; }

  s32 mnOn;
  u16 mnSavedBit = 0;
};

// Plays a voice line; with wait, runs until the line has finished.
class GenPlayVO : public ActionBase {
 public:
  GenPlayVO(AiNpcVariables* vars, u32 line, int wait) : ActionBase(vars), mnLine(line), mnWait(wait) {}
  void SwitchTo(const AiPlanSharedData*) override;
  int Update() override;

  u32 mnLine;
  s32 mnWait;
};

// Asks the NPC for a forced choice of goals as it becomes current.
class GenReevaluateGoals : public ActionBase {
 public:
  GenReevaluateGoals(AiNpcVariables* vars, AiNpc* npc) : ActionBase(vars), mNpc(npc) {}
  void SwitchTo(const AiPlanSharedData*) override;
  int Update() override { return kDone; }

  host::ArenaRef<AiNpc> mNpc;
};

// Queues a call of a script function (no arguments) as it becomes current.
class GenScriptCall : public ActionBase {
 public:
  GenScriptCall(AiNpcVariables* vars, VM::VMObject* function);
  ~GenScriptCall() override;
  void SwitchTo(const AiPlanSharedData*) override;
  int Update() override { return kDone; }

  host::ArenaRef<VM::VMObject> mFunction;
};
