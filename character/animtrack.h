// Animation tracks: an 8-byte header and an array of keys of one key type
// (character/animkeys.h). Tracks are dataset records of type 9 and are also
// embedded in skeletal animations and streamed data; they are used in place.
//
// Evaluation finds the pair of keys around a time. The caller keeps a cursor
// (the index of the last pair, a u16 per track) so that playback walks a key
// or two per frame. Before the first key and after the last one a track either
// holds its end key or repeats over its length, by the range modes of its
// flags. A track whose keys all share one time has no length and never
// repeats, and a pair of keys at the same time gives the fraction 0, so no
// track yields a NaN.
//
// A track from outside (a dataset or a stream file) is checked with
// AnimTrack_Check before anything evaluates it; the evaluation functions trust
// the header from then on. A refused track is emptied with AnimTrack_MakeEmpty
// so that whatever still finds it evaluates nothing.
#pragma once

#include <cstddef>

#include "character/animkeys.h"
#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/types.h"

// Flags: bits 0-1 before-range mode and bits 2-3 after-range mode (0 holds
// the end key, anything else repeats), prepared, and write the repeated time
// back to the caller.
constexpr u8 ANIMTRACK_BEFORE_MASK = 0x03;
constexpr u8 ANIMTRACK_AFTER_MASK = 0x0C;
constexpr u8 ANIMTRACK_AFTER_SHIFT = 2;
constexpr u8 ANIMTRACK_FLAG_PREPARED = 0x10;
constexpr u8 ANIMTRACK_FLAG_WRITE_TIME = 0x20;

struct AnimTrack {
  u8 keyType;   // AnimKeyType_t
  u8 keyWords;  // 32-bit words per key (the key stride)
  u8 flags;
  u8 channel;   // camera tracks: the field driven (1 look-at point, 2 rotation, 4 alternative rotation)
  be_u16 numKeys;
  be_u16 reserved6;
  // The keys from byte 8.
};
static_assert(sizeof(AnimTrack) == 8 && offsetof(AnimTrack, numKeys) == 4);

// Loading.

// True when the track can be evaluated safely: it starts on a 4-byte boundary,
// its header and keys lie within bytesAvailable, its key type exists and its
// stride covers the type's layout.
// On failure *why (when given) says what is wrong.
bool AnimTrack_Check(const AnimTrack* track, u64 bytesAvailable, const char** why = nullptr);
// Marks the track prepared (the floats are not used). The dataset fix-up
// prepares every track it has checked.
void AnimTrack_Prepare(AnimTrack* track, f32, f32);
// Leaves a refused track with no keys and not prepared.
void AnimTrack_MakeEmpty(AnimTrack* track);
// Bytes of the track with its keys.
u64 AnimTrack_Size(const AnimTrack* track);

// Keys.
const AnimKey* AnimTrack_Key(const AnimTrack* track, u32 i);
// The time of key i in ticks.
f32 AnimTrack_KeyTime(const AnimTrack* track, u32 i);

// Evaluation.

// Finds the keys around *time: k0, k1 and the fraction between them, and
// returns the new cursor. A track without keys writes nothing; one key gives
// k0 = k1 = that key and the fraction 0. With ANIMTRACK_FLAG_WRITE_TIME the
// time, repeated into the track's range, is written back.
unsigned AnimTrack_Slice(const AnimTrack* track, unsigned cursor, f32* time, f32* frac, const AnimKey** k0,
                         const AnimKey** k1);
// Slices, then writes the key type's value into out (AnimKeyType_OutputFloats
// floats); returns the fraction. A track without keys writes nothing.
f32 AnimTrack_Interp(const AnimTrack* track, u16* cursor, f32* time, f32* out);
// The same with the first and second derivatives; a key type without them
// writes nothing and returns 0.
f32 AnimTrack_InterpD(const AnimTrack* track, u16* cursor, f32 time, f32* out);
f32 AnimTrack_InterpD2(const AnimTrack* track, u16* cursor, f32 time, f32* out);
// The normal of a KeySplV track: the spherical interpolation of the normals
// of the two keys around the time. Keys without normals (fewer than 13 words)
// write nothing. Returns the fraction.
f32 SplVTrack_InterpN(const AnimTrack* track, u16* cursor, f32 time, V_t* out);

// Paths.

// The track as a polyline through the vectors in words 1-3 of its keys: the
// segment the sphere meets whose nearest point to the sphere's centre is the
// closest (squared distance below 9999) and lies strictly inside it. Returns 1
// on a hit with dist the squared distance, time the time of that point and t0,
// t1 (when given) the times of the segment's keys. Tracks whose keys are
// shorter than four words hit nothing.
int AnimTrack_HitSphere(const AnimTrack* track, const Sphere* sphere, f32* time, f32* dist, f32* t0, f32* t1);
// The closest point of a KeyBezV or KeySplV track to point, measured per
// segment against the chord between the keys' values. Searches the whole
// track, or from *cursor on, or with window > 0 the window keys on each side
// of *cursor; the cursor then becomes the best segment. dist starts at 1e8 and
// time at 0. Returns 1 when a segment was measured, except 0 when the point
// lies before the first searched segment or beyond the last one. Other key
// types find nothing.
int AnimTrack_FindClosest(const AnimTrack* track, const V_t* point, u16* cursor, int window, f32* time, f32* dist);
