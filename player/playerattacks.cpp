// The player's combo graph: the attack definitions reachable from the player
// descriptor's start attacks, built once, and the choice of the next attack
// from the buttons just pressed, the weapons in hand and the unlocked nodes.
#include "character/personsim.h"
#include "core/input.h"
#include "entity/componentcontainer.h"
#include "host/os.h"
#include "physics/materialpropertiescomponent.h"
#include "player/player.h"
#include "player/playerattackdefinition.h"
#include "player/playerdesc.h"

PlayerAttackDefinition::~PlayerAttackDefinition() = default;

void Player::BuildComboGraph() {
  if (mpDesc == nullptr) return;
  const int count = PlayerDesc_StartAttackCount(*mpDesc);
  for (int i = 0; i < count; ++i) {
    const int n = AddAttack(static_cast<int>(mpDesc->startattacks[i].get()));
    mapStartAttacks[i] = n >= 0 ? &maAttackNodes[n] : nullptr;
  }
}

int Player::AddAttack(int id) {
  for (int n = 0; n < mnAttackNodes; ++n) {
    if (maAttackNodes[n].Id() == static_cast<u32>(id)) return n;
  }
  if (mnAttackNodes >= kMaxAttackNodes) {
    OSReport("Player: the combo graph holds %d attacks; attack %08X is left out\n", kMaxAttackNodes,
             static_cast<u32>(id));
    return -1;
  }
  PlayerAttackDefinition scratch;
  if (scratch.changeDescriptor(id) == nullptr) {
    OSReport("Player: attack %08X names no \"attackdefinition\" descriptor; it is left out\n", static_cast<u32>(id));
    return -1;
  }
  const int n = mnAttackNodes++;
  PlayerAttackDefinition& node = maAttackNodes[n];
  const AttackDefinitionDesc* desc = node.changeDescriptor(id);
  node.unlocked = desc->isunlocked != 0 ? 1 : 0;
  // Depth first: a new follow-up and its own follow-ups take the next
  // indices before the next entry is looked at.
  const int next = AttackDefinitionDesc_NextCount(*desc);
  for (int j = 0; j < next; ++j) {
    const int m = AddAttack(static_cast<int>(desc->nextattacks[j].attackdef.get()));
    node.next[j] = m >= 0 ? &maAttackNodes[m] : nullptr;
  }
  return n;
}

// Each limb holds what the attack wants: an object's weapon type is the
// "weapon" row of its material table; no object, or one without a table,
// counts as the empty hand.
bool Player::HoldsWeaponsFor(const AttackDefinitionDesc& desc) const {
  for (int k = 0; k < kAttackLimbs; ++k) {
    const u32 wanted = desc.limbs[k].weapontype.get();
    ComponentContainer* held = mpBody->mapWeapon[k];
    Component* table = held != nullptr ? held->GetComponentByType(MaterialPropertiesComponent::kType) : nullptr;
    u32 holds = kAttackWeaponNone;
    if (table != nullptr) {
      holds = static_cast<u32>(static_cast<MaterialPropertiesComponent*>(table)->GetMaterialAttribute(
          static_cast<int>(kAttackWeaponKey), static_cast<int>(kAttackWeaponEvent), 1.0f));
    }
    if (holds != wanted) return false;
  }
  return true;
}

int Player::AttemptAttack(const Input* input) {
  if (mpBody == nullptr || input == nullptr || mpDesc == nullptr) return 0;
  if (mpBody->mnState != kPsAttack) mpCurrentAttack = nullptr;

  PlayerAttackDefinition* const* candidates = mapStartAttacks;
  int count = PlayerDesc_StartAttackCount(*mpDesc);
  if (mpCurrentAttack != nullptr) {
    candidates = mpCurrentAttack->next;
    count = AttackDefinitionDesc_NextCount(*mpCurrentAttack->Desc());
  }
  for (int j = 0; j < count; ++j) {
    PlayerAttackDefinition* node = candidates[j];
    if (node == nullptr || node->unlocked == 0) continue;
    const AttackDefinitionDesc& desc = *node->Desc();
    const u32 mask = desc.triggerbuttons.get();
    if ((input->pressed & mask) == 0u || (input->held & ~mask & kAttackHeldMask) != 0u) continue;
    if (!HoldsWeaponsFor(desc)) continue;
    const int transition =
        mpCurrentAttack != nullptr ? mpCurrentAttack->Desc()->nextattacks[j].getTransitionMove() : 0;
    if (mpBody->DoAttack(node, transition) == 0) return 0;
    mpCurrentAttack = node;
    return 1;
  }
  return 0;
}

bool Player::UnlockAttack(u32 id, bool unlocked) {
  for (int n = 0; n < mnAttackNodes; ++n) {
    if (maAttackNodes[n].Id() == id) {
      maAttackNodes[n].unlocked = unlocked ? 1 : 0;
      return true;
    }
  }
  return false;
}
