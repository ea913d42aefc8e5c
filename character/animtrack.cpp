/*
 * Evaluates keyframe tracks stored as a header followed directly by the keys. AnimTrack_Slice
 * turns a time into two neighbouring keys and a fraction between them, and the Interp functions
 * pass these to the function for the track's key type. The caller's cursor remembers the last
 * segment, so steadily advancing playback searches only a few keys. AnimTrack_HitSphere and
 * AnimTrack_FindClosest instead treat a track as a path in space. A loaded record should pass
 * AnimTrack_Check before its keys are read.
 */
#include "character/animtrack.h"

#include <cmath>

#include "character/personmath.h"
#include "character/recordcheck.h"

namespace {

const u8* KeyBytes(const AnimTrack* track, u32 i) {
  // The stride comes from the header, not from the key type, so keys may carry extra words. With
  // keyWords 5, key 3 starts 60 bytes after the header. The 64-bit product can't wrap at 32 bits.
  return reinterpret_cast<const u8*>(track + 1) + u64{i} * track->keyWords * 4;
}

// The keys of a track and their times, with the header read once.
class Keys {
 public:
  explicit Keys(const AnimTrack* track)
      : mKeys(reinterpret_cast<const u8*>(track + 1)), mStride(4u * track->keyWords), mType(track->keyType) {}

  const AnimKey* operator[](u32 i) const { return reinterpret_cast<const AnimKey*>(mKeys + u64{i} * mStride); }
  f32 Time(u32 i) const { return AnimKey_Time(mType, (*this)[i]); }

 private:
  const u8* mKeys;
  u32 mStride;
  u8 mType;
};

// Two keys at the same time give 0 instead of a division by zero.
f32 Fraction(f32 time, f32 t0, f32 t1) { return t1 == t0 ? 0.0f : (time - t0) / (t1 - t0); }

// time moved into [first, first + length) by whole lengths; length > 0.
f32 Repeat(f32 time, f32 first, f32 length) {
  // fmod keeps the sign of its first argument, hence the correction. With first 1 and length 4,
  // time -1 gives -2, then 2, and so 3.
  f32 r = std::fmod(time - first, length);
  if (r < 0.0f) r += length;
  return first + r;
}

V_t Vector1(const AnimTrack* track, u32 i) { return reinterpret_cast<const KeyLinV*>(KeyBytes(track, i))->v.get(); }

// The value a FindClosest function measures its chord between.
V_t ChordPoint(const AnimTrack* track, u32 i) {
  // Any type but ANIMKEY_SPLV is read as KeyBezV. That relies on the caller having found a
  // FindClosest function for the type first.
  const u8* key = KeyBytes(track, i);
  if (track->keyType == ANIMKEY_SPLV) return reinterpret_cast<const KeySplV*>(key)->point.get();
  return reinterpret_cast<const KeyBezV*>(key)->value.get();
}

using personmath::Dot;

using Derivative = AnimKeyInterpFn (*)(u8);

// A track without keys may be a refused one whose key type is not in the
// tables: its keys are counted before its type is looked up.
f32 InterpWith(Derivative pick, const AnimTrack* track, u16* cursor, f32 time, f32* out) {
  if (track->numKeys == 0) return 0.0f;
  const AnimKeyInterpFn fn = pick(track->keyType);
  // A key type without such a derivative returns 0 and leaves out and the cursor untouched.
  if (fn == nullptr) return 0.0f;
  f32 frac = 0.0f;
  const AnimKey *k0 = nullptr, *k1 = nullptr;
  *cursor = static_cast<u16>(AnimTrack_Slice(track, *cursor, &time, &frac, &k0, &k1));
  fn(frac, k0, k1, out);
  return frac;
}

}  // namespace

// Loading.

bool AnimTrack_Check(const AnimTrack* track, u64 bytesAvailable, const char** why) {
  // The order matters: alignment and header size are settled before any field is read, and the key
  // type before its word count is looked up. Keys longer than their type's layout are accepted.
  if (!Record_IsAligned(track)) return Record_Refuse(why, "it is not on a 4-byte boundary");
  if (bytesAvailable < sizeof(AnimTrack)) return Record_Refuse(why, "its header does not fit");
  if (!AnimKeyType_IsValid(track->keyType)) return Record_Refuse(why, "its key type is unknown");
  if (track->keyWords < AnimKeyType_Words(track->keyType)) {
    return Record_Refuse(why, "its keys are shorter than their type's layout");
  }
  if (AnimTrack_Size(track) > bytesAvailable) return Record_Refuse(why, "its keys run past the end of the record");
  return true;
}

void AnimTrack_Prepare(AnimTrack* track, f32, f32) { track->flags |= ANIMTRACK_FLAG_PREPARED; }

void AnimTrack_MakeEmpty(AnimTrack* track) {
  // Evaluation tests numKeys before it touches a key or the key type, so an emptied track yields 0
  // and writes no value.
  track->numKeys = 0;
  track->flags &= static_cast<u8>(~ANIMTRACK_FLAG_PREPARED);
}

u64 AnimTrack_Size(const AnimTrack* track) {
  return sizeof(AnimTrack) + u64{track->numKeys} * track->keyWords * 4;
}

const AnimKey* AnimTrack_Key(const AnimTrack* track, u32 i) {
  // The index is not checked; it must be below numKeys.
  return reinterpret_cast<const AnimKey*>(KeyBytes(track, i));
}

f32 AnimTrack_KeyTime(const AnimTrack* track, u32 i) { return AnimKey_Time(track->keyType, AnimTrack_Key(track, i)); }

// Evaluation.

unsigned AnimTrack_Slice(const AnimTrack* track, unsigned cursor, f32* time, f32* frac, const AnimKey** k0,
                         const AnimKey** k1) {
  const u32 n = track->numKeys;
  // frac, k0 and k1 are left unset here, so callers test for an empty track before they use them.
  if (n == 0) return cursor;
  const Keys keys(track);
  if (n == 1) {
    *k0 = *k1 = keys[0];
    *frac = 0.0f;
    return 0;
  }
  const f32 first = keys.Time(0);
  const f32 last = keys.Time(n - 1);
  const f32 length = last - first;
  // Without a length there is nothing to repeat over: the ends hold.
  const bool repeatBefore = (track->flags & ANIMTRACK_BEFORE_MASK) != 0 && length > 0.0f;
  const bool repeatAfter = (track->flags & ANIMTRACK_AFTER_MASK) != 0 && length > 0.0f;
  f32 t = *time;

  if (n == 2) {
    // Times outside the keys either wrap or hold. With keys at 0 and 2 and repeat after the end,
    // time 5 becomes 1 with fraction 0.5, while time 2 itself already wraps to 0.
    if (t < first) {
      t = repeatBefore ? Repeat(t, first, length) : first;
    } else if (t >= last) {
      t = repeatAfter ? Repeat(t, first, length) : last;
    }
    *k0 = keys[0];
    *k1 = keys[1];
    *frac = Fraction(t, first, last);
    cursor = 0;
  } else {
    if (t < first) {
      if (!repeatBefore) {
        *k0 = *k1 = keys[0];
        *frac = 0.0f;
        return 0;
      }
      t = Repeat(t, first, length);
    } else if (t >= last) {
      if (!repeatAfter) {
        *k0 = *k1 = keys[n - 1];
        *frac = 1.0f;
        // The returned n - 1 starts no segment; the clamp of the next call brings it back to n -
        // 2.
        return n - 1;
      }
      t = Repeat(t, first, length);
    }
    // The cursor is only a hint and may be stale. It is limited to the last segment because key c
    // + 1 is read as well.
    u32 c = cursor < n - 2 ? cursor : n - 2;
    f32 t0 = keys.Time(c);
    // Walks from the hint towards t. With key times 0, 1, 3, 6, cursor 0 and t = 4, c moves to 2
    // and the fraction is (4 - 3) / 3. Moving forward, a time exactly on a key stays in the
    // segment that ends there, with fraction 1.
    if (t < t0) {
      while (c > 0 && t < t0) t0 = keys.Time(--c);
    } else {
      while (c < n - 2 && t > keys.Time(c + 1)) ++c;
      t0 = keys.Time(c);
    }
    *k0 = keys[c];
    *k1 = keys[c + 1];
    *frac = Fraction(t, t0, keys.Time(c + 1));
    cursor = c;
  }
  // Reached for a two-key track or a time inside the keys or wrapped into them. The holds of
  // longer tracks and the single-key case return earlier and leave *time as it was.
  if (track->flags & ANIMTRACK_FLAG_WRITE_TIME) *time = t;
  return cursor;
}

f32 AnimTrack_Interp(const AnimTrack* track, u16* cursor, f32* time, f32* out) {
  if (track->numKeys == 0) return 0.0f;
  f32 frac = 0.0f;
  const AnimKey *k0 = nullptr, *k1 = nullptr;
  *cursor = static_cast<u16>(AnimTrack_Slice(track, *cursor, time, &frac, &k0, &k1));
  // Called without a null test, so the key type must be one that has an interpolator.
  AnimKeyType_Interpolator(track->keyType)(frac, k0, k1, out);
  return frac;
}

f32 AnimTrack_InterpD(const AnimTrack* track, u16* cursor, f32 time, f32* out) {
  // The time is passed by value, so a wrapped time is not reported back as it is by
  // AnimTrack_Interp.
  return InterpWith(AnimKeyType_InterpolatorD, track, cursor, time, out);
}

f32 AnimTrack_InterpD2(const AnimTrack* track, u16* cursor, f32 time, f32* out) {
  return InterpWith(AnimKeyType_InterpolatorD2, track, cursor, time, out);
}

f32 SplVTrack_InterpN(const AnimTrack* track, u16* cursor, f32 time, V_t* out) {
  constexpr u32 kWordsWithNormal = sizeof(KeySplVNormal) / 4;
  // The normal is optional in a key, so the key type alone is not enough: the stride must cover it
  // too.
  if (track->keyType != ANIMKEY_SPLV || track->keyWords < kWordsWithNormal || track->numKeys == 0) return 0.0f;
  f32 frac = 0.0f;
  const AnimKey *k0 = nullptr, *k1 = nullptr;
  *cursor = static_cast<u16>(AnimTrack_Slice(track, *cursor, &time, &frac, &k0, &k1));
  const V_t a = reinterpret_cast<const KeySplVNormal*>(k0)->normal.get();
  const V_t b = reinterpret_cast<const KeySplVNormal*>(k1)->normal.get();
  V_Slerp(out, &a, &b, frac);
  return frac;
}

// Paths.

int AnimTrack_HitSphere(const AnimTrack* track, const Sphere* sphere, f32* time, f32* dist, f32* t0, f32* t1) {
  if (track->keyWords < sizeof(KeyLinV) / 4) return 0;
  int best = -1;
  f32 bestDist = 9999.0f, bestU = 0.0f;
  // Written as i + 1 < numKeys because numKeys - 1 could wrap on an empty track.
  for (u32 i = 0; i + 1 < track->numKeys; ++i) {
    const V_t a = Vector1(track, i), b = Vector1(track, i + 1);
    Ray ray{a, V_t{b.x - a.x, b.y - a.y, b.z - a.z}, 0.0f};
    ray.length = V_Norm(&ray.direction);
    if (!Sphere_x_Ray(sphere, &ray)) continue;
    f32 u = 0.0f;
    const f32 d = Dist_PointSegment(&a, &b, &sphere->centre, &u);
    // A closest point at a segment's very end doesn't count, so a sphere nearest to a corner of
    // the path may give no hit. Of the rest the nearest to the centre wins, and the earlier one on
    // a tie.
    if (d < bestDist && u > 0.0f && u < 1.0f) {
      best = static_cast<int>(i);
      bestDist = d;
      bestU = u;
    }
  }
  if (best < 0) return 0;
  // The time is linear along the segment: key times 2 and 4 with bestU 0.25 give 2.5. On a miss no
  // output is written.
  const f32 time0 = AnimTrack_KeyTime(track, best), time1 = AnimTrack_KeyTime(track, best + 1);
  *dist = bestDist;
  *time = time0 + bestU * (time1 - time0);
  if (t0 != nullptr) *t0 = time0;
  if (t1 != nullptr) *t1 = time1;
  return 1;
}

int AnimTrack_FindClosest(const AnimTrack* track, const V_t* point, u16* cursor, int window, f32* time, f32* dist) {
  *dist = 1e8f;
  *time = 0.0f;
  const int n = track->numKeys;
  if (n < 2) return 0;
  const AnimKeyFindClosestFn measure = AnimKeyType_FindClosest(track->keyType);
  if (measure == nullptr) return 0;

  // The searched keys lo..hi, segments lo..hi-1.
  int lo = 0, hi = n - 1;
  // Without a cursor the whole track is searched; with one and no positive window, from the cursor
  // to the end. With 10 keys, cursor 4 and window 2, lo is 2 and hi is 6, so segments 2 to 5 are
  // measured.
  if (cursor != nullptr) {
    const int c = *cursor < n - 2 ? *cursor : n - 2;
    lo = c;
    if (window > 0) {
      lo = c - window > 0 ? c - window : 0;
      hi = c + window < n - 1 ? c + window : n - 1;
    }
  }
  int best = lo;
  bool found = false, beforeRange = false, afterRange = false;
  for (int i = lo; i < hi; ++i) {
    f32 d = 0.0f, t = 0.0f;
    measure(point, AnimTrack_Key(track, i), AnimTrack_Key(track, i + 1), &d, &t);
    // Written as a negation so that a NaN distance is skipped too. Equal distances keep the
    // earlier segment.
    if (!(d < *dist)) continue;
    *dist = d;
    *time = t;
    best = i;
    found = true;
    // The flags describe the best segment so far, so each new best clears them first.
    beforeRange = afterRange = false;
    const bool firstSegment = i == lo, lastSegment = i == hi - 1;
    if (!firstSegment && !lastSegment) continue;
    const f32 time0 = AnimTrack_KeyTime(track, i), time1 = AnimTrack_KeyTime(track, i + 1);
    // Only a closest time at one of the segment's keys can mean that the point lies beyond it.
    if (std::fabs(t - time0) > 1e-4f && std::fabs(t - time1) > 1e-4f) continue;
    // At an end of the searched range: is the point beyond it along the chord?
    const V_t a = ChordPoint(track, i), b = ChordPoint(track, i + 1);
    const V_t chord{b.x - a.x, b.y - a.y, b.z - a.z};
    // The dot product is negative before a and exceeds the chord's squared length past b. For
    // chord (2, 0, 0) and a point 3 along it, 6 > 4 means past the end.
    const f32 along = Dot(V_t{point->x - a.x, point->y - a.y, point->z - a.z}, chord);
    beforeRange = firstSegment && along < 0.0f;
    afterRange = lastSegment && along > Dot(chord, chord);
  }
  // The cursor moves even when the result is 0, and dist and time keep the nearest values found.
  // The ends tested next are those of the searched window, so 0 can also mean that the point lies
  // outside the window, not the track.
  if (cursor != nullptr) *cursor = static_cast<u16>(best);
  if (!found || (best == lo && beforeRange) || (best == hi - 1 && afterRange)) return 0;
  return 1;
}
