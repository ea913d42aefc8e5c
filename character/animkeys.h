// Animation keys: the eighteen key layouts of animation tracks and the
// functions that evaluate the curve between two neighbouring keys.
//
// A key is a run of big-endian 32-bit words. Except for KeyLinQ14 its first
// word is its time in ticks (4800 a second); a track may give its keys more
// words than their layout, which the interpolators do not read. Evaluation
// goes through three tables indexed by key type, so that a track chooses its
// functions by the type in its header and every call is a small leaf without
// a switch. The accessors do not check the type or a missing entry: a track
// is checked once, when it is loaded (AnimTrack_Check), and callers only ask
// for the entries its type has.
//
// Interp functions write the value at fraction t from k0 (t = 0) to k1
// (t = 1); InterpD and InterpD2 its first and second derivative with respect
// to t. Quaternion types slerp without choosing the shorter arc, and packed
// quaternions are not renormalised after decoding.
#pragma once

#include <cstddef>

#include "character/bevec.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/types.h"

constexpr f32 ANIM_TICKS_PER_SECOND = 4800.0f;
// KeyLinQ14 keys carry a frame number instead of a time: 30 frames a second.
constexpr f32 KEYLINQ14_TICKS_PER_FRAME = 160.0f;

// AnimKeyType_t: the key type of a track.
enum AnimKeyType_t : u8 {
  ANIMKEY_LINF = 0,
  ANIMKEY_LINV = 1,
  ANIMKEY_LINQ = 2,
  ANIMKEY_LINQV = 3,
  ANIMKEY_BEZF = 4,
  ANIMKEY_BEZV = 5,
  // 6 and 7 are not key types.
  ANIMKEY_TCBQ = 8,
  ANIMKEY_SPLV = 9,
  ANIMKEY_NOTE = 10,
  ANIMKEY_LINQ16 = 11,
  ANIMKEY_LINV12 = 12,  // read as KeyLinV
  ANIMKEY_BEZV13 = 13,  // read as KeyBezV, without derivatives
  ANIMKEY_LINQ8 = 14,
  ANIMKEY_CATV = 15,
  ANIMKEY_LINQ14 = 16,
  ANIMKEY_STPV = 17,
  ANIMKEY_NUM_TYPES = 18,
};

// Key layouts.

struct KeyLinF {
  be_f32 time;
  be_f32 value;
};
struct KeyLinV {
  be_f32 time;
  BeV_t v;
};
struct KeyLinQ {
  be_f32 time;
  BeQ_t q;
};
struct KeyLinQV {
  be_f32 time;
  BeQ_t q;
  BeV_t v;
};
struct KeyBezF {
  be_f32 time;
  be_f32 in;   // tangent; added at the key, so it points back along the curve
  be_f32 out;
  be_f32 value;
};
struct KeyBezV {
  be_f32 time;
  BeV_t in;
  BeV_t out;
  BeV_t value;
};
struct KeyTcbQ {
  be_f32 time;
  be_f32 tcb[5];  // spline parameters, never read
  BeQ_t q;
};
// Bezier with absolute control points. Keys of 13 words or more carry a normal
// in words 10-12 (SplVTrack_InterpN).
struct KeySplV {
  be_f32 time;
  BeV_t point;
  BeV_t in;
  BeV_t out;
};
struct KeySplVNormal {
  KeySplV key;
  BeV_t normal;
};
struct KeyLinQ16 {
  be_f32 time;
  be_s16 x, y, z, w;  // times 32767
};
struct KeyLinQ8 {
  be_f32 time;
  s8 x, y, z, w;  // times 127
};
struct KeyCatV {
  be_f32 time;
  BeV_t point;
  BeV_t prev;  // the point before this key's
  BeV_t next;  // the point after this key's
};
// Eight bytes, no time word. x, y and z are 16-bit components times 32767; w
// is wHigh << 8 with the two low bits of the low bytes of x, y and z as its
// bits 7-6, 5-4 and 3-2 (those bits stay part of x, y and z as well).
struct KeyLinQ14 {
  be_s16 x, y, z;
  u8 wHigh;
  u8 frame;  // the key's time is frame * 160 ticks
};
struct KeyStpV {
  be_f32 time;
  BeV_t v;
};
// A note of a note track: what happens when playback passes its time.
struct KeyNote {
  be_f32 time;
  be_f32 rumble2;    // second rumble parameter
  be_f32 rumble1;    // first rumble parameter; both above 0 rumble the controller
  be_f32 timeScale;  // camera notes: the game's time-scale multiplier when above 0 or exactly -1
  be_u32 flags;      // NOTE_FLAG_SCRIPT, and named notes (Notetrack_GetNoteFlag)
  be_u32 sound;      // name id of a sound played at the owner (0 none)
  be_u32 spawn;      // name id of an archetype created at the owner's matrix (0 none)
  be_u32 script;     // name id of a script function
  be_u32 message;    // name id of a message sent to the owner's container (0 none)
};

static_assert(sizeof(KeyLinF) == 8 && sizeof(KeyLinV) == 16 && sizeof(KeyLinQ) == 20 && sizeof(KeyLinQV) == 32);
static_assert(sizeof(KeyBezF) == 16 && sizeof(KeyBezV) == 40 && sizeof(KeyTcbQ) == 40 && sizeof(KeySplV) == 40);
static_assert(sizeof(KeySplVNormal) == 52 && sizeof(KeyLinQ16) == 12 && sizeof(KeyLinQ8) == 8);
static_assert(sizeof(KeyCatV) == 40 && sizeof(KeyLinQ14) == 8 && sizeof(KeyStpV) == 16 && sizeof(KeyNote) == 36);
static_assert(offsetof(KeyTcbQ, q) == 24 && offsetof(KeyLinQ14, wHigh) == 6 && offsetof(KeyNote, message) == 32);

// Any key: its layout follows from its track's key type.
struct AnimKey;

// Packed quaternions.
Q_t KeyLinQ16_Decode(const KeyLinQ16* key);
Q_t KeyLinQ8_Decode(const KeyLinQ8* key);
Q_t KeyLinQ14_Decode(const KeyLinQ14* key);
// The 16-bit w of a KeyLinQ14 key, before scaling.
s16 KeyLinQ14_W(const KeyLinQ14* key);

// The time of a key of that type in ticks.
inline f32 AnimKey_Time(u8 keyType, const AnimKey* key) {
  if (keyType == ANIMKEY_LINQ14) return reinterpret_cast<const KeyLinQ14*>(key)->frame * KEYLINQ14_TICKS_PER_FRAME;
  return reinterpret_cast<const be_f32*>(key)->get();
}

using AnimKeyInterpFn = void (*)(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
// The squared distance from point to the chord between the two keys' values
// and the time of the nearest chord point.
using AnimKeyFindClosestFn = void (*)(const V_t* point, const AnimKey* k0, const AnimKey* k1, f32* outDist,
                                      f32* outTime);

struct AnimKeyInterpolators {
  AnimKeyInterpFn interp;
  AnimKeyInterpFn interpD;
  AnimKeyInterpFn interpD2;
};

extern const AnimKeyInterpolators AnimKey_aInterpolators[ANIMKEY_NUM_TYPES];
extern const AnimKeyFindClosestFn AnimKey_aFindClosest[ANIMKEY_NUM_TYPES];

// Table entries of a key type (null for an empty cell); the type is not checked.
inline AnimKeyInterpFn AnimKeyType_Interpolator(u8 type) { return AnimKey_aInterpolators[type].interp; }
inline AnimKeyInterpFn AnimKeyType_InterpolatorD(u8 type) { return AnimKey_aInterpolators[type].interpD; }
inline AnimKeyInterpFn AnimKeyType_InterpolatorD2(u8 type) { return AnimKey_aInterpolators[type].interpD2; }
inline AnimKeyFindClosestFn AnimKeyType_FindClosest(u8 type) { return AnimKey_aFindClosest[type]; }

// What loading needs to check a track: whether the type exists (it has an
// Interp), the words its layout spans, and the floats its Interp writes.
bool AnimKeyType_IsValid(u32 type);
u32 AnimKeyType_Words(u32 type);
u32 AnimKeyType_OutputFloats(u32 type);

// The interpolators, by key.
void KeyLinF_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyLinV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyLinV_InterpD(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyLinQ_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyLinQV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyBezF_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyBezV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyBezV_InterpD(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyBezV_InterpD2(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyTcbQ_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeySplV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeySplV_InterpD(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeySplV_InterpD2(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyNote_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyLinQ16_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyLinQ8_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyCatV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyCatV_InterpD(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyLinQ14_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);
void KeyStpV_Interp(f32 t, const AnimKey* k0, const AnimKey* k1, f32* out);

void KeyBezV_FindClosest(const V_t* point, const AnimKey* k0, const AnimKey* k1, f32* outDist, f32* outTime);
void KeySplV_FindClosest(const V_t* point, const AnimKey* k0, const AnimKey* k1, f32* outDist, f32* outTime);
