// Plan actions that turn the NPC: facing where it goes, looking around, and
// facing a heading, a point or a perceived thing.
#pragma once

#include "ai/actionbase.h"

// Faces the direction of travel; runs until the plan moves on.
class ActionFaceFront : public ActionBase {
 public:
  explicit ActionFaceFront(AiNpcVariables* vars) : ActionBase(vars) {}
  int Update() override;
};

// Turns to the first angle, back, to the second angle and back again
// (angles in degrees from the heading it started with).
class ActionLookAround : public ActionBase {
 public:
  ActionLookAround(AiNpcVariables* vars, float firstDeg, float secondDeg, float turnSpeed)
      : ActionBase(vars), mfFirstDeg(firstDeg), mfSecondDeg(secondDeg), mfTurnSpeed(turnSpeed) {}
  void SwitchTo(const AiPlanSharedData*) override;
  void SwitchFrom(AiPlanSharedData*) override;
  int Update() override;

  f32 mfFirstDeg;
  f32 mfSecondDeg;
  f32 mfTurnSpeed;
  f32 mfBase = 0;
  f32 mfFirst = 0;
  f32 mfSecond = 0;
  s32 mnState = 0;  // 0 to first, 1 back, 2 to second, 3 back again
  u8 mbFinished = 0;
};

// Faces a fixed heading, a point or an entry. Facing a heading or a point
// ends once reached; facing an entry goes on until the plan moves on, unless
// its finish flag is set. While it is in the plan the NPC turns gradually.
class GenFace : public ActionBase {
 public:
  enum Kind : s32 { kHeading = 0, kEntry = 1, kPoint = 2 };
  static constexpr float kReached = 0.1f;  // radians

  GenFace(AiNpcVariables* vars, float heading, float turnSpeed, float offset);
  GenFace(AiNpcVariables* vars, AiWorldDbEntry* entry, float turnSpeed, float offset);
  GenFace(AiNpcVariables* vars, const V_t& point, float turnSpeed, float offset);
  ~GenFace() override;
  int Update() override;

  s32 mnKind;
  f32 mfHeading = 0;
  host::ArenaRef<AiWorldDbEntry> mEntry;
  V_t mvPoint{0, 0, 0};
  f32 mfTurnSpeed;
  f32 mfOffset;
  s32 mnFinish;
};
