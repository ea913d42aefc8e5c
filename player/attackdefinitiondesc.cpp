/*
 * Describes the attack record to the descriptor manager as a flat table of rows, each tying a name
 * to an offset and a default. AttackDefinitionDesc_Register hands over the table with the record's
 * size. The trigger button row is parsed by the same function that is offered to other code, so
 * both read button names alike.
 */
#include "player/attackdefinitiondesc.h"

#include <iterator>

#include "character/attackdefinition.h"
#include "core/descmgr.h"
#include "core/descschema.h"
#include "core/snipstring.h"
#include "player/inputmgr.h"

namespace {

// The cast only fits the type that the bit field helpers take; the names are the input manager's
// own table.
const char** ButtonNames() { return const_cast<const char**>(InputMgr::mInputButtonStrings); }

using AttackD = AttackDefinitionDesc;
using NextAttack = NextAttackInfo;

constexpr DescriptorEntry Limb(const char* group) { return DescGroup(group); }
// No member offset is added, so the row points at the start of the limb's record and weapontype
// must stay its first member. Limb 2, for example, lies two AttackLimbDesc sizes into limbs.
constexpr DescriptorEntry LimbWeapon(int limb) {
  return DescCrc32("weapontype", static_cast<u32>(offsetof(AttackD, limbs) + limb * sizeof(AttackLimbDesc)),
                   kAttackWeaponNone);
}
constexpr DescriptorEntry LimbEffect(int limb) {
  return DescBool("activateeffect",
                  static_cast<u32>(offsetof(AttackD, limbs) + limb * sizeof(AttackLimbDesc) + offsetof(AttackLimbDesc, activateeffect)),
                  false);
}

// Order matters: rows follow the group they belong to. The two rows after nextattacks have offsets
// within one NextAttack, not within the whole record, and the group row supplies the array's
// start, capacity, count field and element size.
const DescriptorEntry aAttackDefinitionDescriptor[] = {
    DescGroup("attackinfo"),
    DescCrc32("move", offsetof(AttackD, move), 0),
    DescCrc32("outmove", offsetof(AttackD, outmove), 0),
    DescFloat("movedist", offsetof(AttackD, movedist), 0.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("dmgmultiplier", offsetof(AttackD, dmgmultiplier), 1.0f, 0.0f, 10.0f, 0.02f),
    DescCrc32("soundeffect", offsetof(AttackD, soundeffect), 0),
    DescCustom("triggerbuttons", offsetof(AttackD, triggerbuttons), AttackDefinitionBitField_ParseBitFieldStr,
               static_cast<s32>(kAttackDefaultTrigger)),
    DescFloat("attackRange", offsetof(AttackD, attackRange), 1.0f, 0.0f, 10.0f, 0.02f),
    DescBool("isunlocked", offsetof(AttackD, isunlocked), false),
    DescAppendedGroup("nextattacks", offsetof(AttackD, nextattacks), kAttackNextMax, offsetof(AttackD, nextattacksCount), sizeof(NextAttack)),
    DescCrc32("transitionMove", offsetof(NextAttack, transitionMove), 0),
    DescCrc32("attackdef", offsetof(NextAttack, attackdef), 0),
    Limb("lefthandweapon"),
    LimbWeapon(0),
    LimbEffect(0),
    Limb("righthandweapon"),
    LimbWeapon(1),
    LimbEffect(1),
    Limb("leftfootweapon"),
    LimbWeapon(2),
    LimbEffect(2),
    Limb("rightfootweapon"),
    LimbWeapon(3),
    LimbEffect(3),
    Limb("headweapon"),
    LimbWeapon(4),
    LimbEffect(4),
};
// One heading and 8 attack rows, 3 for nextattacks and 5 limbs of 3 rows each make 27.
static_assert(std::size(aAttackDefinitionDescriptor) == 27);

}  // namespace

// Bit i stands for button name i, so the name table needs 32 entries and its order fixes the
// meaning of stored masks.
int AttackDefinitionBitField_ParseBitFieldStr(const char* text) { return ParseBitField(text, ButtonNames(), 32); }

void AttackDefinitionBitField_ParseBitFieldToStr(int bits, char* out, size_t outSize) {
  BitField2String(bits, out, outSize, ButtonNames(), 32);
}

bool AttackDefinitionDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kAttackDefinitionTypeId), "attackdefinition", nullptr, nullptr,
                               sizeof(AttackDefinitionDesc), aAttackDefinitionDescriptor,
                               static_cast<int>(std::size(aAttackDefinitionDescriptor)), nullptr) != 0;
}
