#include "ai/aiclassdesc.h"

#include <iterator>

#include "core/descmgr.h"
#include "physics/triggermgr.h"

namespace {

using D = AiClassDesc;

int FilterWord(const char* text) { return static_cast<int>(TriggerMgr::ParseCollisionFilterStr(text)); }

const DescriptorEntry aAiClassDesc[] = {
    DescGroup("worlddb"),
    DescFloat("range", offsetof(D, range), 50.0f, 0.0f, 250.0f, 0.5f),
    DescGroup("fade"),
    DescFloat("time", offsetof(D, time), 1.0f, 0.0f, 100.0f, 0.2f),
    DescGroup("avoidance"),
    DescFloat("lookahead", offsetof(D, lookahead), 2.0f, 0.0f, 10.0f, 0.02f),
    DescGroup("animation"),
    DescBool("useturnanimations", offsetof(D, useturnanimations), false),
    DescGroup("friends"),
    DescCustom("faction", offsetof(D, friendsFaction), FilterWord, 0),
    DescCustom("objects", offsetof(D, friendsObjects), FilterWord, 0),
    DescGroup("enemies"),
    DescCustom("faction", offsetof(D, enemiesFaction), FilterWord, 0),
    DescCustom("objects", offsetof(D, enemiesObjects), FilterWord, 0),
    DescGroup("neutral"),
    DescCustom("faction", offsetof(D, neutralFaction), FilterWord, 0),
    DescCustom("objects", offsetof(D, neutralObjects), FilterWord, 0),
    DescGroup("vision"),
    DescCosHalf("hfov", offsetof(D, hfov), 90.0f),
    DescCos("vfovupper", offsetof(D, vfovupper), 30.0f),
    DescCos("vfovlower", offsetof(D, vfovlower), 60.0f),
    DescGroup("goals"),
    DescCrc32("function", offsetof(D, goalsFunction)),
    DescCrc32("init", offsetof(D, goalsInit)),
};
static_assert(std::size(aAiClassDesc) == 24);

}  // namespace

bool AiDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kAiClassDescTypeId), "aiclass", nullptr, nullptr, sizeof(AiClassDesc),
                               aAiClassDesc, static_cast<int>(std::size(aAiClassDesc)), nullptr) != 0;
}
