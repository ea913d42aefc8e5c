// A node of the player's combo graph: an attack definition, whether the
// player may use it yet, and its follow-ups (one per "nextattacks" entry of
// its record; null where the entry names nothing usable).
#pragma once

#include "character/attackdefinition.h"

class PlayerAttackDefinition : public AttackDefinition {
 public:
  PlayerAttackDefinition() = default;
  ~PlayerAttackDefinition() override;

  s32 unlocked = 0;
  PlayerAttackDefinition* next[kAttackNextMax] = {};
};
