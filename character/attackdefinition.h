// An attack is data: a descriptor "attackdefinition" names the animation of
// the attack and of its recovery, how far the body travels, the damage
// multiplier of its hit volumes, a sound, the buttons that trigger it, the
// weapon each limb must hold and up to three follow-up attacks.
// AttackDefinition is the small object that views one such record; the body's
// attack state, the attack hit volumes and the player's combo graph work from
// it. The record layout is a file format (binary .ddf records).
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "character/personstatelinks.h"
#include "script/talmyrobject.h"

constexpr u32 kAttackDefinitionTypeId = 0x70973F23u;  // name id of "attackdefinition"
static_assert(Halvoran::Crc32("attackdefinition").Value() == kAttackDefinitionTypeId);

// The weapon type of an empty limb, shared with the material tables.
constexpr u32 kAttackWeaponNone = 0xC78FE830u;
// The material event under which objects list their weapon type.
constexpr u32 kAttackWeaponEvent = 0x34C1BFD6u;
constexpr u32 kAttackWeaponKey = 0x6933A7E6u;  // name id of "weapon"
// The default trigger: "btn_2".
constexpr u32 kAttackDefaultTrigger = 0x200000u;
// Held direction buttons never stop an attack.
constexpr u32 kAttackHeldMask = 0x0FFFFFFFu;

constexpr int kAttackLimbs = 5;       // left hand, right hand, left foot, right foot, head
constexpr int kAttackNextMax = 3;

struct AttackLimbDesc {
  be_u32 weapontype;
  be_s32 activateeffect;
};

// One follow-up: the move that blends into it and the follow-up's record.
struct NextAttackInfo {
  be_u32 transitionMove;
  be_u32 attackdef;
  // The animation table move of transitionMove.
  int getTransitionMove() const;
};

// "attackdefinition": 100 bytes.
struct AttackDefinitionDesc {
  be_u32 move;
  be_u32 outmove;
  be_f32 movedist;
  be_f32 dmgmultiplier;
  AttackLimbDesc limbs[kAttackLimbs];
  be_u32 soundeffect;
  be_s32 nextattacksCount;
  NextAttackInfo nextattacks[kAttackNextMax];
  be_u32 triggerbuttons;
  be_s32 isunlocked;
  be_f32 attackRange;
};
static_assert(offsetof(AttackDefinitionDesc, limbs) == 16 && offsetof(AttackDefinitionDesc, soundeffect) == 56 &&
              offsetof(AttackDefinitionDesc, nextattacks) == 64 && offsetof(AttackDefinitionDesc, triggerbuttons) == 88 &&
              sizeof(AttackDefinitionDesc) == 100);

// The number of follow-ups in use, clamped to the record's room (a binary
// record may claim more).
int AttackDefinitionDesc_NextCount(const AttackDefinitionDesc& desc);

// The body's attack state plays it through PersonAttackDef.
class AttackDefinition : public TalmyrObject, public PersonAttackDef {
 public:
  // Looks the record of type "attackdefinition" up by id.
  explicit AttackDefinition(int id = 0);
  ~AttackDefinition() override;

  // A new id, and its record looked up again (null when none is loaded).
  const AttackDefinitionDesc* changeDescriptor(int id);
  int getAnimMove() const override;
  int getOutAnimMove() const override;
  float MoveDist() const override { return mpDesc != nullptr ? mpDesc->movedist.get() : 0.0f; }
  u32 SoundEffect() const override { return mpDesc != nullptr ? mpDesc->soundeffect.get() : 0u; }
  int ActivatesEffect(int location) const override {
    return mpDesc != nullptr && location >= 0 && location < kAttackLimbs ? mpDesc->limbs[location].activateeffect.get()
                                                                          : 0;
  }
  float DamageMultiplier() const { return mpDesc != nullptr ? mpDesc->dmgmultiplier.get() : 1.0f; }

  u32 Id() const { return mnId; }
  const AttackDefinitionDesc* Desc() const { return mpDesc; }

 protected:
  u32 mnId = 0;
  const AttackDefinitionDesc* mpDesc = nullptr;
};
