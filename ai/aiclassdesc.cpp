/*
 * Maps the keys of an NPC behaviour class to the fields of one record and registers that mapping.
 * Each table entry ties a key, within the group opened before it, to a field's offset. DescMgr
 * gets the table with the record size and the type id by which spawners look classes up.
 */
#include "ai/aiclassdesc.h"

#include <iterator>

#include "core/descmgr.h"
#include "physics/triggermgr.h"

namespace {

using ClassDesc = AiClassDesc;

int FilterWord(const char* text) { return static_cast<int>(TriggerMgr::ParseCollisionFilterStr(text)); }

// The group gives a key its meaning: "faction" and "objects" each occur three times. Vision angles
// are given in degrees and kept as cosines, so hfov 90 is stored as cos 45, about 0.707, and
// vfovlower 60 as 0.5.
const DescriptorEntry aAiClassDesc[] = {
    DescGroup("worlddb"),
    DescFloat("range", offsetof(ClassDesc, range), 50.0f, 0.0f, 250.0f, 0.5f),
    DescGroup("fade"),
    DescFloat("time", offsetof(ClassDesc, time), 1.0f, 0.0f, 100.0f, 0.2f),
    DescGroup("avoidance"),
    DescFloat("lookahead", offsetof(ClassDesc, lookahead), 2.0f, 0.0f, 10.0f, 0.02f),
    DescGroup("animation"),
    DescBool("useturnanimations", offsetof(ClassDesc, useturnanimations), false),
    DescGroup("friends"),
    DescCustom("faction", offsetof(ClassDesc, friendsFaction), FilterWord, 0),
    DescCustom("objects", offsetof(ClassDesc, friendsObjects), FilterWord, 0),
    DescGroup("enemies"),
    DescCustom("faction", offsetof(ClassDesc, enemiesFaction), FilterWord, 0),
    DescCustom("objects", offsetof(ClassDesc, enemiesObjects), FilterWord, 0),
    DescGroup("neutral"),
    DescCustom("faction", offsetof(ClassDesc, neutralFaction), FilterWord, 0),
    DescCustom("objects", offsetof(ClassDesc, neutralObjects), FilterWord, 0),
    DescGroup("vision"),
    DescCosHalf("hfov", offsetof(ClassDesc, hfov), 90.0f),
    DescCos("vfovupper", offsetof(ClassDesc, vfovupper), 30.0f),
    DescCos("vfovlower", offsetof(ClassDesc, vfovlower), 60.0f),
    DescGroup("goals"),
    DescCrc32("function", offsetof(ClassDesc, goalsFunction)),
    DescCrc32("init", offsetof(ClassDesc, goalsInit)),
};
// 9 groups and 15 fields; the 15 four-byte fields fill the 60-byte record.
static_assert(std::size(aAiClassDesc) == 24);

}  // namespace

bool AiDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kAiClassDescTypeId), "aiclass", nullptr, nullptr, sizeof(AiClassDesc),
                               aAiClassDesc, static_cast<int>(std::size(aAiClassDesc)), nullptr) != 0;
}
