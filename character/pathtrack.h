// The path of a world instance: the track its record carries as its entry of
// type 24, which ledges, paths and spline paths follow. The record comes from
// the disc, so the track is checked against the bytes of its entry before
// anything evaluates it.
#pragma once

#include "core/snipmath.h"
#include "entity/instancerecord.h"
#include "host/types.h"

struct AnimTrack;

constexpr u32 ROMINSTANCE_ENTRY_PATH = ROMINSTANCE_ENTRY_FIRST_TRACK + 3;

// The record's path track, or null when it has none. A track that fails the
// check, has no keys, or whose keys hold fewer than minKeyWords words is
// refused, with a line in the log naming who asked and the instance.
const AnimTrack* PathTrack_OfRecord(const RomInstance* record, u32 minKeyWords, const char* who);

// Where t lies on the track: 1 at or after the last key's time, -1 before the
// first key's time, 0 in between (and 0 without a track).
int PathTrack_RangeCheck(const AnimTrack* track, f32 t);
// The first and last key's times.
f32 PathTrack_Start(const AnimTrack* track);
f32 PathTrack_Stop(const AnimTrack* track);
// The track's value at t (its first three floats) from the key cursor.
V_t PathTrack_Point(const AnimTrack* track, f32 t, u16* key);
// The track's first derivative at t (its first three floats).
V_t PathTrack_Derivative(const AnimTrack* track, f32 t, u16* key);
