// The light record of a world instance: a point light with a colour, a near
// radius inside which it shines at full strength and a far radius, its range.
// It lies big-endian in the instance's data; the light component hands it to
// the light manager, which writes its flag bits and its position's w.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

struct RomInstance;

constexpr u32 LIGHT_FLAG_EXTERNAL = 0x4;
constexpr u32 LIGHT_FLAG_REGISTERED = 0x8;  // registered once with the light manager
constexpr u32 LIGHT_FLAG_DYNAMIC = 0x10;    // the light of a movable owner
constexpr u32 LIGHT_TRIGGER_SLOT_SHIFT = 16;  // bits 16 to 30: the slot of its trigger
constexpr u32 LIGHT_TRIGGER_SLOT_MASK = 0x7FFF0000;

struct Light {
  be_u32 flags;
  be_f32 position[4];  // x, y, z, w (w is 1 once registered)
  u8 unused20[16];
  be_f32 colour[4];    // diffuse RGBA
  u8 unused52[16];
  be_f32 nearRadius;   // full strength inside
  be_f32 farRadius;    // the range
};
static_assert(offsetof(Light, position) == 4 && offsetof(Light, colour) == 36 && offsetof(Light, nearRadius) == 68 &&
              offsetof(Light, farRadius) == 72 && sizeof(Light) == 76);

// The light record of an instance: the data of its light entry (type 4), or
// null when the record has none or one too short to hold a whole record
// (reported with the instance's id), so that nothing reads or writes past
// the record's data.
Light* Light_OfInstance(const RomInstance* record);
