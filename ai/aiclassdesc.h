// The descriptor "aiclass": an NPC's class of behaviour (perception range,
// fade rate, avoidance look-ahead, factions, vision and its goal functions).
// Several NPCs share one record. The record is also the data of binary
// `.ddf` records, so its layout is a file format.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kAiClassDescTypeId = 0xB43F283Fu;  // name id of "aiclass"

struct AiClassDesc {
  be_f32 hfov;       // cosine of half the horizontal field of view
  be_f32 vfovupper;  // cosine of the angle above the eye line
  be_f32 vfovlower;  // cosine of the angle below it
  be_f32 range;      // perception radius
  be_f32 time;       // alpha change per second while fading
  be_f32 lookahead;  // of the avoidance
  be_s32 useturnanimations;
  be_u32 friendsFaction, enemiesFaction, neutralFaction;  // trigger group bits
  be_u32 friendsObjects, enemiesObjects, neutralObjects;  // trigger kind bits
  be_u32 goalsFunction;  // script function that chooses goals
  be_u32 goalsInit;      // script function run once before the first choice
};
static_assert(sizeof(AiClassDesc) == 60);
static_assert(offsetof(AiClassDesc, useturnanimations) == 24 && offsetof(AiClassDesc, goalsInit) == 56);

bool AiDesc_Register();
