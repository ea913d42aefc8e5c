// Writes animation tracks (character/animtrack.h) of every key type, packing
// the 16-, 14- and 8-bit quaternion keys, and note tracks.
//
// A key is given as its time and the floats of its layout after the time, in
// the layout's order (AnimTrackWriter::ValueCount says how many):
//   linf 1: value                    linv, linv12, stpv 3: x y z
//   linq, tcbq, linq16, linq8, linq14 4: x y z w
//   linqv 7: quaternion, then vector
//   bezf 3: in-tangent, out-tangent, value
//   bezv, bezv13 9: in-tangent, out-tangent, value (three floats each)
//   splv 9: point, in control point, out control point (12 with normals: then the normal)
//   catv 9: point, previous point, next point
// KeyTcbQ's five spline words are written as 0. A linq14 key's time must be a
// whole frame (a multiple of 160 ticks) from 0 to 255 frames.
#pragma once

#include <string>
#include <vector>

#include "character/animkeys.h"
#include "host/types.h"

namespace discwriter {

// Packed quaternion keys. Components are clamped to [-1, 1] before rounding.
KeyLinQ16 PackLinQ16(f32 time, const Q_t& q);
KeyLinQ8 PackLinQ8(f32 time, const Q_t& q);
// w keeps its eight high bits in wHigh and its bits 7-2 in the two low bits of
// x, y and z, which thereby move by at most 3 / 32767.
KeyLinQ14 PackLinQ14(u8 frame, const Q_t& q);

// The fields of a note key after its time.
struct NoteFields {
  f32 rumble1 = 0.0f;
  f32 rumble2 = 0.0f;
  f32 timeScale = 0.0f;
  u32 flags = 0;
  u32 sound = 0;    // name ids, 0 for none
  u32 spawn = 0;
  u32 script = 0;
  u32 message = 0;
};

class AnimTrackWriter {
 public:
  // withNormals gives KeySplV keys three more words for their normal.
  explicit AnimTrackWriter(u8 keyType, bool withNormals = false);

  // Range modes: 0 holds the end key, 1 repeats.
  void SetRangeModes(u8 before, u8 after);
  void SetWriteTime(bool on);

  // Floats a key of this track takes after its time.
  u32 ValueCount() const;
  // False (with *error) when the count of values is wrong, the track is a
  // note track or full (65535 keys), or a linq14 time is not a whole frame in
  // range.
  bool AddKey(f32 time, const std::vector<f32>& values, std::string* error = nullptr);
  // A note of a note track; false for another key type or a full track.
  bool AddNote(f32 time, const NoteFields& note);

  u8 KeyType() const { return mKeyType; }
  u32 NumKeys() const { return mNumKeys; }
  // Times of the first and last key (0 without keys).
  f32 FirstTime() const { return mFirstTime; }
  f32 LastTime() const { return mLastTime; }
  std::vector<u8> Bytes() const;

 private:
  u8 mKeyType;
  u8 mKeyWords;
  u8 mFlags = 0;
  u32 mNumKeys = 0;
  f32 mFirstTime = 0.0f;
  f32 mLastTime = 0.0f;
  std::vector<u8> mKeys;

  void Added(f32 time);
};

// The key type of a name ("linq", "splv", "note", ...), or -1.
int AnimKeyTypeFromName(const std::string& name);

}  // namespace discwriter
