// Animation tracks as they lie in datasets (type 9 records): an 8-byte
// header, then the keys. The track belongs to the animation library; what is
// here is what loading needs of it.
//
// STANDIN for the animation library's tracks (keys, interpolation, time control).
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u8 ANIMTRACK_FLAG_PREPARED = 0x10;
constexpr u8 ANIMKEY_TYPE_NOTE = 16;  // a key whose time is its byte 7 times 160

struct AnimTrack {
  u8 keyType;
  u8 keyWords;  // 32-bit words per key
  u8 flags;
  u8 reserved3;
  be_u16 numKeys;
  be_u16 reserved6;
  // The keys from byte 8.
};
static_assert(sizeof(AnimTrack) == 8 && offsetof(AnimTrack, numKeys) == 4);

// Marks the track prepared (the floats are not used).
void AnimTrack_Prepare(AnimTrack* track, float, float);
// Bytes of the track with its keys.
u64 AnimTrack_Size(const AnimTrack* track);
// The time of key i in ticks: its first word as a float, or for note keys its
// byte 7 times 160.
float AnimTrack_KeyTime(const AnimTrack* track, int i);
