// Plan actions that move the NPC or choose where it moves: the
// position-setting actions hand a target to the next action through the
// plan's shared record; the moving actions read it as they start.
#pragma once

#include "ai/actionbase.h"
#include "ai/mrapath.h"

class GenFace;
using MRAPathEntry = MRAPath::AStarPath;

// ---- position-setting actions ----

// The target is an entry (done while it has a position, aborted once it
// lost it) or a fixed point.
class MovSetPos : public ActionBase {
 public:
  MovSetPos(AiNpcVariables* vars, AiWorldDbEntry* entry);
  MovSetPos(AiNpcVariables* vars, const V_t& point) : ActionBase(vars), mvPoint(point) {}
  ~MovSetPos() override;
  void SwitchFrom(AiPlanSharedData* shared) override;
  int Update() override;

  host::ArenaRef<AiWorldDbEntry> mEntry;
  V_t mvPoint{0, 0, 0};
};

class ActionSetPosHome : public ActionBase {
 public:
  explicit ActionSetPosHome(AiNpcVariables* vars) : ActionBase(vars) {}
  void SwitchFrom(AiPlanSharedData* shared) override;
  int Update() override { return kDone; }
};

// A point at least the back-off distance away from the entry.
class MovSetPosBackOff : public ActionBase {
 public:
  MovSetPosBackOff(AiNpcVariables* vars, AiWorldDbEntry* entry, float distance);
  ~MovSetPosBackOff() override;
  void SwitchFrom(AiPlanSharedData* shared) override;
  int Update() override;

  host::ArenaRef<AiWorldDbEntry> mEntry;
  f32 mfDistance;
  V_t mvChosen{0, 0, 0};
};

// The reachable point closest to an entry or a point.
class MovSetPosClosest : public ActionBase {
 public:
  MovSetPosClosest(AiNpcVariables* vars, AiWorldDbEntry* entry, int mode);
  MovSetPosClosest(AiNpcVariables* vars, const V_t& point, int mode);
  ~MovSetPosClosest() override;
  void SwitchFrom(AiPlanSharedData* shared) override;
  int Update() override;

  host::ArenaRef<AiWorldDbEntry> mEntry;
  V_t mvPoint{0, 0, 0};
  V_t mvResult{0, 0, 0};
  s16 mnMode;
};

// Where the body stands to use a container's interaction point.
class MovSetPosInteract : public ActionBase {
 public:
  MovSetPosInteract(AiNpcVariables* vars, u32 containerId) : ActionBase(vars), mnContainerId(containerId) {}
  void SwitchFrom(AiPlanSharedData* shared) override;
  int Update() override;

  u32 mnContainerId;
  V_t mvResult{0, 0, 0};
};

// ---- moving actions ----

// Walks to the target the shared record holds (an entry it follows, or a
// point) over the AI map: asks the portal path search for a chain of portals
// from the NPC's sector to the target's, walks it portal by portal (jumping
// at jump links), then straight to the target. It searches again when a
// followed entry moved more than 2 units, when a partial path is used up and
// after a jump; it is aborted when the body stops making way.
class MovMoveTo : public ActionBase {
 public:
  static constexpr float kStuckPeriod = 1.1f;
  static constexpr int kPathMax = 12;
  enum State : u8 { kPathWait, kSetupNextPortal, kMoveToTarget, kMoveToPortal, kJumpToPortal };

  MovMoveTo(AiNpcVariables* vars, float speed, float portalRadiusSq, float arriveRadiusSq, int side);
  ~MovMoveTo() override;
  void SwitchTo(const AiPlanSharedData* shared) override;
  void SwitchFrom(AiPlanSharedData* shared) override;
  int Update() override;
  void StartPathfinder();

  host::ArenaRef<MRAPath> mPathRequest;
  MRAPathEntry maPath[kPathMax];
  s8 mnPathIndex = 0;
  u8 mnState = kPathWait;
  u8 mnResult = kRunning;
  u8 mbFace = 0;
  f32 mfBestDistSq = 999999.0f;
  f32 mfStuckTimer = kStuckPeriod;
  s8 mbTargetInside = 0;
  u8 mbQueueRefused = 0;  // the manager's queue was full: asked again each update
  u32 mnTargetSector = 0xFFFFFFFFu;
  f32 mfPortalRadiusSq;
  f32 mfArriveRadiusSq;
  ActionUtilsMoveToVars mSteer;
  host::ArenaRef<AiWorldDbEntry> mEntry;
  V_t mvTarget{0, 0, 0};
  s8 mnSide;

 private:
  void StateSetupNextPortal();
  void StateMoveToTarget();
  void StateMoveToPortal();
  void StateJumpToPortal();
  void StuckTest();
  void Queue();
  void EndJump();
};

// Slows down near a target close by.
class MovMoveToFlexible : public MovMoveTo {
 public:
  using MovMoveTo::MovMoveTo;
  void SwitchTo(const AiPlanSharedData* shared) override;
};

// Runs fast near the target and slows with distance.
class MovRunAwayTo : public MovMoveTo {
 public:
  MovRunAwayTo(AiNpcVariables* vars, float farSpeed, float nearDist, float farDist, float portalRadiusSq,
               float arriveRadiusSq, int side);
  int Update() override;

  f32 mfFarSpeed;
  f32 mfNear;
  f32 mfFar;
};

// Straight to the target: no path search, no stuck test, no facing.
class ActionDirectMoveTo : public ActionBase {
 public:
  ActionDirectMoveTo(AiNpcVariables* vars, float speed, float unused, float arriveRadiusSq);
  void SwitchTo(const AiPlanSharedData* shared) override;
  void SwitchFrom(AiPlanSharedData* shared) override;
  int Update() override;

  ActionUtilsMoveToVars mSteer;
  f32 mfUnused;
  f32 mfArriveRadiusSq;
};

// A jump of the body to a point or an entry, then a delay.
class MovJumpTo : public ActionBase {
 public:
  MovJumpTo(AiNpcVariables* vars, AiWorldDbEntry* entry, u32 pathId, float height, float delay);
  MovJumpTo(AiNpcVariables* vars, const V_t& point, u32 pathId, float height, float delay);
  ~MovJumpTo() override;
  void SwitchTo(const AiPlanSharedData* shared) override;
  int Update() override;

  host::ArenaRef<AiWorldDbEntry> mEntry;
  V_t mvTarget{0, 0, 0};
  u32 mnPathId;
  f32 mfHeight;
  f32 mfDelay;
  f32 mfTimer = 0;
  u8 mnResult = kFailed;
  u8 mnPhase = 0;
};

// The body uses a container's interaction point.
class MovInteract : public ActionBase {
 public:
  MovInteract(AiNpcVariables* vars, u32 containerId) : ActionBase(vars), mnContainerId(containerId) {}
  void SwitchTo(const AiPlanSharedData* shared) override;
  int Update() override;

  u32 mnContainerId;
  s32 mnResult = kRunning;
};

// A move and a face side by side; the move's result is the action's.
class MacroMoveToFace : public ActionBase {
 public:
  MacroMoveToFace(AiNpcVariables* vars, MovMoveTo* move, GenFace* face);
  ~MacroMoveToFace() override;
  void SwitchTo(const AiPlanSharedData* shared) override;
  void SwitchFrom(AiPlanSharedData* shared) override;
  void Undo() override;
  int Update() override;
  void Render() override;

  host::ArenaRef<MovMoveTo> mMove;
  host::ArenaRef<GenFace> mFace;
  s16 mbMoveActive = 1;
  s16 mbFaceActive = 1;
};
