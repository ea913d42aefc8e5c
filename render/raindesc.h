// The rain descriptor: how a mission's rain looks and falls, the "rain"
// records of "global/scripts/rain.ddf" (a mission names one; "default" stands
// in for a missing one, and built-in defaults for a missing "default").
#pragma once

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kRainDescTypeId = 0xB7528AAD;  // the name id of "rain"

// A big-endian record, as the descriptor manager keeps every record.
struct RainDesc {
  be_f32 dropWidth;
  be_f32 dropHeight;
  be_f32 startHeight;   // drops spawn this far above the camera
  be_f32 alphaFactor;   // drop opacity factor
  be_f32 splashWidth;
  be_f32 splashHeight;
  be_f32 planeHeight;   // where splashes lie
  be_f32 splashLife;    // seconds
  be_f32 fallDir[3];
  be_f32 maxPerSec;     // drops spawned a second
  be_f32 fallDirRand[3];  // random spread of the fall direction
  be_f32 speed;         // fall speed along the direction (negative: down)
  be_f32 innerRadius;   // of the spawn ring round the camera
  be_f32 outerRadius;
  be_s32 maxSplashes;
  be_s32 maxDrops;
};
static_assert(sizeof(RainDesc) == 80);

// Registers the type with the descriptor manager; false when refused.
bool RainDesc_Register();
// The record of the id, else "default"'s, else one of the built-in defaults.
void RainDesc_Get(u32 id, RainDesc* out);
