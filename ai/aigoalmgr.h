// The goal manager of one NPC: chooses goals through its class's script
// functions and runs the plan of actions they build.
//
// STANDIN for goals and plans and their actions: until they are built the
// manager runs the class's "init" function once (a delayed call with the
// NPC's table) and then, while its goal is running and its class names a goal
// function, walks the NPC back and forth between its home and a point
// kStrollDistance ahead along its home facing, turning smoothly at each end.
#pragma once

#include "host/types.h"

class AiNpc;

class AiGoal {
 public:
  // The goal's plan starts again from its first action.
  void Reset() { mnLeg = 0; }
  u32 mnLeg = 0;  // stand-in stroll: 0 out from home, 1 back
};

class AiGoalMgr {
 public:
  enum State : s32 { kNotStarted = 0, kChoosing = 1, kRunning = 2 };
  static constexpr float kStrollDistance = 6.0f;
  // The stick the body is given: below its run threshold, so it walks.
  static constexpr float kStrollStick = 0.3f;

  // Starts over with the class's goal functions: the init function runs
  // again before the next choice.
  void Init(AiNpc* npc, u32 goalsFunction, u32 goalsInit);
  // Drops the goal and its plan.
  void Reset();
  void Update();
  AiGoal* CurrentGoal() { return mnState == kNotStarted ? nullptr : &mGoal; }

  s32 mnState = kNotStarted;
  AiNpc* mpNpc = nullptr;
  u32 mnGoalsFunction = 0;
  u32 mnGoalsInit = 0;
  u8 mbInitPending = 0;
  AiGoal mGoal;
};

// The angle from `from` turned toward `to` by at most maxStep, the short way
// round (radians).
float ActionUtilsInterpAngle(float from, float to, float maxStep);
