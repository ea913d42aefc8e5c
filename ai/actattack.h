// Plan actions that act on the world: a melee attack and a throw. Each holds
// the NPC busy (bit 0x0008) from its move's start until its recovery time
// after the body left the move has run out.
#pragma once

#include "ai/actionbase.h"
#include "character/attackdefinition.h"

// The common timeline: the move runs (phase 0) until the body leaves the
// move's state, then the recovery time (phase 1).
class ActBodyMove : public ActionBase {
 public:
  ActBodyMove(AiNpcVariables* vars, float recovery, int moveState)
      : ActionBase(vars), mfRecovery(recovery), mnMoveState(moveState) {}
  ~ActBodyMove() override;
  int Update() override;

 protected:
  // The move started (accepted) or not.
  void Started(bool accepted);

  f32 mfRecovery;
  f32 mfTimer = 0;
  s32 mnMoveState;
  u8 mnPhase = 0;
  u8 mnResult = kFailed;
};

// The attack definition a melee attack action plays: the "attackdefinition"
// record of its id, living as long as the action.
class AiAttackDefinition : public AttackDefinition {
 public:
  explicit AiAttackDefinition(u32 attackId) : AttackDefinition(static_cast<int>(attackId)) {}
  ~AiAttackDefinition() override;
};

class ActAttackMelee : public ActBodyMove {
 public:
  ActAttackMelee(AiNpcVariables* vars, float recovery, u32 attackId);
  ~ActAttackMelee() override;
  void SwitchTo(const AiPlanSharedData*) override;

  AiAttackDefinition mDefinition;
};

class ActThrowAt : public ActBodyMove {
 public:
  ActThrowAt(AiNpcVariables* vars, AiWorldDbEntry* entry, const float params[6]);
  ActThrowAt(AiNpcVariables* vars, const V_t& point, const float params[6]);
  ~ActThrowAt() override;
  void SwitchTo(const AiPlanSharedData*) override;

  host::ArenaRef<AiWorldDbEntry> mEntry;
  V_t mvPoint{0, 0, 0};
  f32 mfValue;
  f32 mfHeightOffset;
  f32 mfAccuracy;  // 0 to 1
  f32 mfMissMin;
  f32 mfMissMax;

 private:
  void SetParams(const float params[6]);
};
