// The plan of one NPC: the actions its current goal built, run one after
// the other. The plan owns its actions and gives them back to the action pool.
#pragma once

#include "ai/actionbase.h"

class AiPlan {
 public:
  // Results of Update.
  enum Result : int { kRunning = 0, kCompleted = 1, kAborted = 2, kFailed = 3 };

  AiPlan() = default;
  ~AiPlan();
  AiPlan(const AiPlan&) = delete;
  AiPlan& operator=(const AiPlan&) = delete;

  // Appends at the tail; a null action is not appended.
  void AddAction(ActionBase* action);
  // Runs the current action (the head first, and again after a restart) and
  // moves on as it finishes.
  int Update();
  // Clears the plan: the running action is switched from; when the plan was
  // abandoned before its last action, the finished actions are undone,
  // nearest first. Every action goes back to the pool.
  void Init();

  bool IsEmpty() const { return mpHead == nullptr; }
  // The running action's place in the plan, from 1; 0 when none runs.
  int CurrentStep() const;
  ActionBase* Head() const { return mpHead; }
  ActionBase* Current() const { return mpCurrent; }
  AiPlanSharedData& Shared() { return mShared; }

 private:
  void DeleteAll();

  ActionBase* mpHead = nullptr;
  ActionBase* mpCurrent = nullptr;  // null before the first update and after a restart
  ActionBase* mpTail = nullptr;
  AiPlanSharedData mShared;
};
