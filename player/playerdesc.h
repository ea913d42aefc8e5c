// The descriptor "player": what a player is made of (its body's person,
// character and animation-table descriptors) and how it steers, idles, aims,
// drains its flashlight, races and balances, with the roots of its attacks.
//
// The record is also the data of binary `.ddf` records, so its layout is a
// file format: every offset below is fixed and checked. Records are
// big-endian images owned by the descriptor manager.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kPlayerDescTypeId = 0x98197A65u;  // name id of "player"

constexpr int kPlayerAimCurvePoints = 10;
constexpr int kPlayerStartAttacks = 4;

struct PlayerAimCurvePoint {
  be_f32 input;
  be_f32 response;
};

// "player": 248 bytes. Name ids are CRC-32s of the lower-cased text.
struct PlayerDesc {
  be_u32 persondesc;
  be_u32 chardesc;
  be_u32 animdesc;
  be_f32 Radius;          // of the interaction listener
  be_f32 turnspeed;       // per second, toward the stick direction
  be_f32 anglethreshold;  // radians: heading error below which the body moves
  be_f32 acc;             // speed factor gained per second
  be_f32 dec;             // speed factor lost per second
  be_f32 aimfactor;
  be_s32 aimcurveCount;
  PlayerAimCurvePoint aimcurve[kPlayerAimCurvePoints];
  be_u32 vosetupFunction;  // global script function: the body's voice-over lookup
  be_f32 basetime;         // idle seconds before a random idle
  be_f32 variance;         // random extra idle seconds
  be_u32 moveadjustment;
  be_f32 AttackAutoAimRange;
  be_f32 offsetfromcamera[3];
  be_f32 color[3];  // tracer colour, 0 to 1 once fixed up
  be_f32 life;
  be_f32 width;
  be_f32 maxflydist;
  be_u32 texture;
  be_u32 particles;
  be_u32 aimtexture;
  be_f32 degeneration;     // flashlight meter drained per second
  be_f32 swipe;            // meter cost factor of a swipe
  be_f32 degeneratetimer;  // delay before the meter drains again
  be_s32 DoSplineRace;
  be_f32 Acceleration;  // spline race speed change per second
  be_f32 IdleSpeed;     // spline race speed without input
  be_u32 slingshotArchetype;
  be_f32 balanceplayerspeed;
  be_f32 balancerandomspeed;
  be_s32 startattacksCount;
  be_u32 startattacks[kPlayerStartAttacks];  // "attackdefinition" records
  be_u32 trail;  // archetype of an object that rides each tracer's head
};
static_assert(offsetof(PlayerDesc, aimcurve) == 40 && offsetof(PlayerDesc, vosetupFunction) == 120 &&
              offsetof(PlayerDesc, offsetfromcamera) == 140 && offsetof(PlayerDesc, degeneration) == 188 &&
              offsetof(PlayerDesc, startattacksCount) == 224 && offsetof(PlayerDesc, trail) == 244 &&
              sizeof(PlayerDesc) == 248);

// The record as it stood before `trail` was appended (binary files of that
// layout are read too).
constexpr int kPlayerDescSizeWithoutTrail = static_cast<int>(offsetof(PlayerDesc, trail));
static_assert(kPlayerDescSizeWithoutTrail == 244);

// Registers the type "player" (50 rows) with its fix-up; true when done.
bool PlayerDesc_Register();
// Scales the tracer colour from 0..255 to 0..1.
void PlayerDesc_Fixup(void* record);
// The record with every row's default.
void PlayerDesc_SetDefaults(PlayerDesc* desc);
// The counts of the record's two lists, clamped to their capacity (a binary
// record can claim more elements than it has room for).
int PlayerDesc_AimCurveCount(const PlayerDesc& desc);
int PlayerDesc_StartAttackCount(const PlayerDesc& desc);
