// The halo descriptor: the look of a glow round a lamp or a lit window (its
// textures, size, fading with distance and angle, colour), read from the
// "halodesc" records of a descriptor file:
//
//   <halodesc name="lamp">
//   <settings texture="glow" reflectiontexture="streak" view_angle="0.3"
//             fade_max="40" fade_min="4" fade_size="1.5" color="255 220 160"
//             radius="0.6"/>
//   </halodesc>
//
// The colour is given as three integers 0..255 and kept divided by 255.
#pragma once

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kHaloDescTypeId = 0x05487FC3;  // the name id of "halodesc"

// A big-endian record, as the descriptor manager keeps every record.
struct HaloDesc {
  be_u32 name;               // left 0: the descriptor manager files the record under its name
  be_u32 texture;
  be_u32 reflectionTexture;  // 0: no reflection pass
  be_u32 trailTexture;       // 0: no trail pass
  be_f32 viewAngle;          // added to the facing term of the brightness
  be_f32 lightAngle;         // added to the facing term of each rim vertex
  be_f32 fadeMax;            // the size stops shrinking beyond this distance
  be_f32 fadeMin;            // and stops growing nearer than this
  be_f32 fadeSize;           // size added at close range
  be_f32 zOffset;            // the glow moves this far towards the camera
  be_f32 colour[3];
  be_f32 radius;             // base size and culling radius
};
static_assert(sizeof(HaloDesc) == 56);

// Registers the type with the descriptor manager; false when refused.
bool HaloDesc_Register();
