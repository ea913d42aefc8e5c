#include "player/playerdesc.h"

#include <algorithm>
#include <iterator>

#include "core/descmgr.h"
#include "core/descschema.h"

namespace {

using D = PlayerDesc;
using P = PlayerAimCurvePoint;

constexpr u32 kDefaultSlingshotArchetype = 0xE9C686DEu;
constexpr float kDefaultAngleThreshold = 0.610865f;  // 35 degrees

// The rows in registration order; the record's order differs (above).
const DescriptorEntry aPlayerDescriptor[] = {
    DescGroup("person"),
    DescCrc32("persondesc", offsetof(D, persondesc)),
    DescCrc32("chardesc", offsetof(D, chardesc)),
    DescCrc32("animdesc", offsetof(D, animdesc)),
    DescGroup("face"),
    DescFloat("turnspeed", offsetof(D, turnspeed), 5.0f, 0.0f, 10.0f, 0.02f),
    DescField(DESC_ANGLE, "anglethreshold", offsetof(D, anglethreshold), kDefaultAngleThreshold, 0, 0.0f, 1.5708f,
              0.00314159f),
    DescGroup("movement"),
    DescFloat("acc", offsetof(D, acc), 1000.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("dec", offsetof(D, dec), 1000.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("aimfactor", offsetof(D, aimfactor), 0.5f, 0.0f, 1.0f, 0.002f),
    DescAppendedGroup("aimcurve", offsetof(D, aimcurve), kPlayerAimCurvePoints, offsetof(D, aimcurveCount), sizeof(P)),
    DescFloat("input", offsetof(P, input), 0.0f, 0.0f, 1.0f, 0.002f),
    DescFloat("response", offsetof(P, response), 0.0f, 0.0f, 1.0f, 0.002f),
    DescGroup("randomidle"),
    DescFloat("basetime", offsetof(D, basetime), 15.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("variance", offsetof(D, variance), 5.0f, 0.0f, 100.0f, 0.2f),
    DescGroup("vosetup"),
    DescCrc32("function", offsetof(D, vosetupFunction)),
    DescGroup("Input"),
    DescCrc32("moveadjustment", offsetof(D, moveadjustment)),
    DescGroup("listener"),
    DescFloat("Radius", offsetof(D, Radius), 3.0f, 0.0f, 25.0f, 0.05f),
    DescFloat("AttackAutoAimRange", offsetof(D, AttackAutoAimRange), 5.0f, 0.0f, 25.0f, 0.05f),
    DescGroup("tracers"),
    DescVector("offsetfromcamera", offsetof(D, offsetfromcamera), 0.0f, -0.5f, 1.0f),
    DescVector("color", offsetof(D, color), 255.0f, 255.0f, 255.0f),
    DescFloat("life", offsetof(D, life), 0.5f, 0.0f, 10.0f, 0.02f),
    DescFloat("width", offsetof(D, width), 0.05f, 0.0f, 10.0f, 0.02f),
    DescFloat("maxflydist", offsetof(D, maxflydist), 15.0f, 0.0f, 100.0f, 0.2f),
    DescCrc32("texture", offsetof(D, texture)),
    DescCrc32("particles", offsetof(D, particles)),
    DescCrc32("trail", offsetof(D, trail)),
    DescGroup("slingshot"),
    DescCrc32("aimtexture", offsetof(D, aimtexture)),
    DescGroup("flashlight"),
    DescFloat("degeneration", offsetof(D, degeneration), 0.05f, 0.0f, 1.0f, 0.002f),
    DescFloat("swipe", offsetof(D, swipe), 0.1f, 0.0f, 1.0f, 0.002f),
    DescFloat("degeneratetimer", offsetof(D, degeneratetimer), 0.0f, 0.0f, 1.0f, 0.002f),
    DescGroup("SplineRace"),
    DescBool("DoSplineRace", offsetof(D, DoSplineRace), false),
    DescFloat("Acceleration", offsetof(D, Acceleration), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("IdleSpeed", offsetof(D, IdleSpeed), 0.0f, 0.0f, 10.0f, 0.02f),
    DescGroup("Properties"),
    DescCrc32("slingshotArchetype", offsetof(D, slingshotArchetype), kDefaultSlingshotArchetype),
    DescGroup("balance"),
    DescFloat("balanceplayerspeed", offsetof(D, balanceplayerspeed), 0.2f, 0.0f, 1.0f, 0.002f),
    DescFloat("balancerandomspeed", offsetof(D, balancerandomspeed), 0.2f, 0.0f, 1.0f, 0.002f),
    DescAppendedGroup("startattacks", offsetof(D, startattacks), kPlayerStartAttacks, offsetof(D, startattacksCount),
                      sizeof(be_u32)),
    DescCrc32("attackdef", 0),
};
static_assert(std::size(aPlayerDescriptor) == 50);

}  // namespace

bool PlayerDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kPlayerDescTypeId), "player", nullptr, PlayerDesc_Fixup,
                               sizeof(PlayerDesc), aPlayerDescriptor, static_cast<int>(std::size(aPlayerDescriptor)),
                               nullptr) != 0;
}

void PlayerDesc_Fixup(void* record) {
  constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
  auto* desc = static_cast<PlayerDesc*>(record);
  for (be_f32& c : desc->color) c = c.get() * kByteToUnit;
}

void PlayerDesc_SetDefaults(PlayerDesc* desc) {
  DescMgr::SetDefaults(desc, aPlayerDescriptor, static_cast<int>(std::size(aPlayerDescriptor)), 0);
}

int PlayerDesc_AimCurveCount(const PlayerDesc& desc) {
  return std::clamp(static_cast<int>(desc.aimcurveCount), 0, kPlayerAimCurvePoints);
}

int PlayerDesc_StartAttackCount(const PlayerDesc& desc) {
  return std::clamp(static_cast<int>(desc.startattacksCount), 0, kPlayerStartAttacks);
}
