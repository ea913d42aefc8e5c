// The goal manager of one NPC. Its class's goals function proposes goals
// (each a plan-building script function with a priority and up to three
// world-database entries); the best proposal wins, its function builds the
// plan, and the plan runs until it completes, fails or is aborted; then the
// goals function chooses again. A goal whose plan failed is refused for a
// while.
#pragma once

#include "ai/aiplan.h"
#include "host/types.h"

class AiNpc;
class AiWorldDbEntry;
namespace VM {
struct VMObject;
}

class AiGoal {
 public:
  static constexpr int kMaxEntries = 3;

  AiGoal() = default;
  ~AiGoal() { Reset(); }
  AiGoal(const AiGoal&) = delete;
  AiGoal& operator=(const AiGoal&) = delete;

  // Releases the function and unlocks the entries (last first): empty again.
  void Reset();
  // Takes the function (holding it) and the priority; the entries stay.
  void SetFunction(VM::VMObject* function, float priority);
  // Adds an entry with one lock; beyond three, nothing is added.
  void AddEntry(AiWorldDbEntry* entry);
  // This goal becomes a copy of other, with its own references and locks.
  void CopyFrom(const AiGoal& other);
  // The same function, and every entry of one equal to every entry of the
  // other (so never the same with two different entries on a side).
  bool SameAs(const AiGoal& other) const;
  bool IsEmpty() const { return mpFunction == nullptr; }

  f32 mfPriority = 0.0f;
  VM::VMObject* mpFunction = nullptr;
  s32 mnCount = 0;
  AiWorldDbEntry* mapEntries[kMaxEntries] = {};
};

class AiGoalMgr {
 public:
  enum State : s8 { kNotStarted = 0, kChoosing = 1, kBuildingPlan = 2, kRunningPlan = 3 };
  // Handed to the goals function.
  enum Outcome : s8 { kNothingToReport = 0, kGoalFailed = 1, kPlanCompleted = 2 };
  static constexpr int kMaxFailed = 8;
  static constexpr float kFailedRefusal = 2.0f;  // seconds
  static constexpr int kMaxStepsPerUpdate = 5;

  AiGoalMgr() = default;
  ~AiGoalMgr();
  AiGoalMgr(const AiGoalMgr&) = delete;
  AiGoalMgr& operator=(const AiGoalMgr&) = delete;

  // Starts over with the class's functions (name ids; init 0 for none): the
  // init function runs again before the next choice.
  void Init(AiNpc* owner, u32 goalsFunction, u32 initFunction);
  // The same, keeping the owner and the functions.
  void Reset();
  void Update();
  // Proposes a goal (the int is not read): the pending goal, into which the
  // caller adds the entries, or null when refused (not better than the best
  // so far, or a function that failed lately).
  AiGoal* AddGoal(int, float priority, VM::VMObject* function);

  AiGoal* CurrentGoal() { return &mCurrent; }
  AiPlan& Plan() { return mPlan; }
  bool IsRefused(const VM::VMObject* function) const;

  AiNpc* mpOwner = nullptr;
  AiGoal mPending;
  AiGoal mCurrent;
  AiPlan mPlan;
  struct FailedGoal {
    VM::VMObject* function;
    f32 timeLeft;
  };
  FailedGoal maFailed[kMaxFailed] = {};
  s8 mnFailedCount = 0;
  s8 mnState = kNotStarted;
  s8 mnLastOutcome = kNothingToReport;
  s8 mbChanged = 0;
  u32 mnGoalsFunction = 0;
  u32 mnInitFunction = 0;

 private:
  void ForgetFailed();
  void AgeFailed(float dt);
  void RememberFailed(VM::VMObject* function);
  // One step of the state machine; false when a script it called started
  // the manager over (the update must stop).
  bool Step();
  void CallGoalsFunction();
  void CallPlanFunction();
  // Counts Init and Reset: a script called from a step can start the manager
  // over, and the step must not go on with the old state.
  u32 mnEpoch = 0;
};
