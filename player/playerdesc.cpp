/*
 * Ties the names of the player's tuning values to field offsets and defaults in one table of rows,
 * which the descriptor manager uses to handle the record. Registration hands over that table with
 * the record size and the colour fix-up, and the same table later fills a record with defaults, so
 * the two agree on the layout. The count readers serve loops over the record's fixed arrays,
 * because a stored count is not bound by the array's size.
 */
#include "player/playerdesc.h"

#include <algorithm>
#include <iterator>

#include "core/descmgr.h"
#include "core/descschema.h"

namespace {

using PlayerD = PlayerDesc;
using AimPoint = PlayerAimCurvePoint;

// Default of the slingshotArchetype row; the other name-id rows pass no default of their own.
constexpr u32 kDefaultSlingshotArchetype = 0xE9C686DEu;
constexpr float kDefaultAngleThreshold = 0.610865f;  // 35 degrees

// The rows in registration order; the record's order differs (above).
const DescriptorEntry aPlayerDescriptor[] = {
    DescGroup("person"),
    DescCrc32("persondesc", offsetof(PlayerD, persondesc)),
    DescCrc32("chardesc", offsetof(PlayerD, chardesc)),
    DescCrc32("animdesc", offsetof(PlayerD, animdesc)),
    DescGroup("face"),
    DescFloat("turnspeed", offsetof(PlayerD, turnspeed), 5.0f, 0.0f, 10.0f, 0.02f),
    DescField(DESC_ANGLE, "anglethreshold", offsetof(PlayerD, anglethreshold), kDefaultAngleThreshold, 0, 0.0f, 1.5708f,
              0.00314159f),
    DescGroup("movement"),
    DescFloat("acc", offsetof(PlayerD, acc), 1000.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("dec", offsetof(PlayerD, dec), 1000.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("aimfactor", offsetof(PlayerD, aimfactor), 0.5f, 0.0f, 1.0f, 0.002f),
    DescAppendedGroup("aimcurve", offsetof(PlayerD, aimcurve), kPlayerAimCurvePoints, offsetof(PlayerD, aimcurveCount), sizeof(AimPoint)),
    DescFloat("input", offsetof(AimPoint, input), 0.0f, 0.0f, 1.0f, 0.002f),
    DescFloat("response", offsetof(AimPoint, response), 0.0f, 0.0f, 1.0f, 0.002f),
    DescGroup("randomidle"),
    DescFloat("basetime", offsetof(PlayerD, basetime), 15.0f, 0.0f, 100.0f, 0.2f),
    DescFloat("variance", offsetof(PlayerD, variance), 5.0f, 0.0f, 100.0f, 0.2f),
    DescGroup("vosetup"),
    DescCrc32("function", offsetof(PlayerD, vosetupFunction)),
    DescGroup("Input"),
    DescCrc32("moveadjustment", offsetof(PlayerD, moveadjustment)),
    DescGroup("listener"),
    DescFloat("Radius", offsetof(PlayerD, Radius), 3.0f, 0.0f, 25.0f, 0.05f),
    DescFloat("AttackAutoAimRange", offsetof(PlayerD, AttackAutoAimRange), 5.0f, 0.0f, 25.0f, 0.05f),
    DescGroup("tracers"),
    DescVector("offsetfromcamera", offsetof(PlayerD, offsetfromcamera), 0.0f, -0.5f, 1.0f),
    DescVector("color", offsetof(PlayerD, color), 255.0f, 255.0f, 255.0f),
    DescFloat("life", offsetof(PlayerD, life), 0.5f, 0.0f, 10.0f, 0.02f),
    DescFloat("width", offsetof(PlayerD, width), 0.05f, 0.0f, 10.0f, 0.02f),
    DescFloat("maxflydist", offsetof(PlayerD, maxflydist), 15.0f, 0.0f, 100.0f, 0.2f),
    DescCrc32("texture", offsetof(PlayerD, texture)),
    DescCrc32("particles", offsetof(PlayerD, particles)),
    DescCrc32("trail", offsetof(PlayerD, trail)),
    DescGroup("slingshot"),
    DescCrc32("aimtexture", offsetof(PlayerD, aimtexture)),
    DescGroup("flashlight"),
    DescFloat("degeneration", offsetof(PlayerD, degeneration), 0.05f, 0.0f, 1.0f, 0.002f),
    DescFloat("swipe", offsetof(PlayerD, swipe), 0.1f, 0.0f, 1.0f, 0.002f),
    DescFloat("degeneratetimer", offsetof(PlayerD, degeneratetimer), 0.0f, 0.0f, 1.0f, 0.002f),
    DescGroup("SplineRace"),
    DescBool("DoSplineRace", offsetof(PlayerD, DoSplineRace), false),
    DescFloat("Acceleration", offsetof(PlayerD, Acceleration), 1.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("IdleSpeed", offsetof(PlayerD, IdleSpeed), 0.0f, 0.0f, 10.0f, 0.02f),
    DescGroup("Properties"),
    DescCrc32("slingshotArchetype", offsetof(PlayerD, slingshotArchetype), kDefaultSlingshotArchetype),
    DescGroup("balance"),
    DescFloat("balanceplayerspeed", offsetof(PlayerD, balanceplayerspeed), 0.2f, 0.0f, 1.0f, 0.002f),
    DescFloat("balancerandomspeed", offsetof(PlayerD, balancerandomspeed), 0.2f, 0.0f, 1.0f, 0.002f),
    DescAppendedGroup("startattacks", offsetof(PlayerD, startattacks), kPlayerStartAttacks, offsetof(PlayerD, startattacksCount),
                      sizeof(be_u32)),
    DescCrc32("attackdef", 0),
};
// Group headings and list-element rows count towards the 50 too. The element rows input, response
// and attackdef take their offsets from the start of one element, not of the record, and belong to
// the appended group above them.
static_assert(std::size(aPlayerDescriptor) == 50);

}  // namespace

// The type has to be registered before the shorter size is declared, because that second call
// refers to it by id; false if either step fails. Since trail is the last field, a 244-byte record
// matches the start of the 248-byte one and its offsets still hold.
bool PlayerDesc_Register() {
  if (DescMgr::RegisterType(static_cast<int>(kPlayerDescTypeId), "player", nullptr, PlayerDesc_Fixup,
                            sizeof(PlayerDesc), aPlayerDescriptor, static_cast<int>(std::size(aPlayerDescriptor)),
                            nullptr) == 0) {
    return false;
  }
  // Binary files written before the tracers' trail was added hold the record
  // without it: they are read with no trail.
  return DescMgr::AcceptShorterRecords(kPlayerDescTypeId, kPlayerDescSizeWithoutTrail) != 0;
}

// Works in place and must run once per record: a channel of 255 becomes about 1.0, and a second
// pass would shrink that to about 0.0039.
void PlayerDesc_Fixup(void* record) {
  constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
  auto* desc = static_cast<PlayerDesc*>(record);
  for (be_f32& c : desc->color) c = c.get() * kByteToUnit;
}

// The fix-up is not called here, so the colour default of 255 stays on the unscaled range until
// PlayerDesc_Fixup runs.
void PlayerDesc_SetDefaults(PlayerDesc* desc) {
  DescMgr::SetDefaults(desc, aPlayerDescriptor, static_cast<int>(std::size(aPlayerDescriptor)), 0);
}

// A stored count of 12 gives 10 and one of -1 gives 0, so a loop up to the result stays inside
// aimcurve.
int PlayerDesc_AimCurveCount(const PlayerDesc& desc) {
  return std::clamp(static_cast<int>(desc.aimcurveCount), 0, kPlayerAimCurvePoints);
}

// A count of 6 gives 4 here. Looping on the raw startattacksCount instead could read past the
// array into trail, then off the record.
int PlayerDesc_StartAttackCount(const PlayerDesc& desc) {
  return std::clamp(static_cast<int>(desc.startattacksCount), 0, kPlayerStartAttacks);
}
