#include "character/attackdefinition.h"

#include <algorithm>

#include "character/animtable.h"
#include "core/descmgr.h"

int NextAttackInfo::getTransitionMove() const {
  return AnimTable::ParseMoveFromCrc32(static_cast<int>(transitionMove.get()));
}

int AttackDefinitionDesc_NextCount(const AttackDefinitionDesc& desc) {
  return std::clamp(static_cast<int>(desc.nextattacksCount), 0, kAttackNextMax);
}

AttackDefinition::AttackDefinition(int id) { changeDescriptor(id); }

AttackDefinition::~AttackDefinition() = default;

const AttackDefinitionDesc* AttackDefinition::changeDescriptor(int id) {
  mnId = static_cast<u32>(id);
  // Only a record of this type: a record of another type under the same name
  // is smaller, and reading it as an attack would run past its end.
  mpDesc = static_cast<const AttackDefinitionDesc*>(DescMgr::FindID(id, static_cast<int>(kAttackDefinitionTypeId)));
  return mpDesc;
}

int AttackDefinition::getAnimMove() const {
  return mpDesc == nullptr ? 0 : AnimTable::ParseMoveFromCrc32(static_cast<int>(mpDesc->move.get()));
}

int AttackDefinition::getOutAnimMove() const {
  return mpDesc == nullptr ? 0 : AnimTable::ParseMoveFromCrc32(static_cast<int>(mpDesc->outmove.get()));
}
