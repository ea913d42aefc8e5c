// Writes instance records (stream/rominstance.h) as datasets and the stream
// files hold them: the 108-byte header, then the entry stream: the
// components entry, the children entry or any other.
#pragma once

#include <vector>

#include "host/types.h"

namespace discwriter {

class RomInstanceWriter {
 public:
  RomInstanceWriter(u32 id, u32 archetype);

  // The kind and subtype choose the archetype of a record that names none
  // (archetype 0); the activity key is handed to the game's active test.
  void Kind(u32 kind, u32 subtype);
  void ActivityKey(u32 key);
  void Position(float x, float y, float z);
  void Rotation(float x, float y, float z, float w);
  // A zone's priority (smaller is stronger) and the local bounds (two
  // corners) of a zone or an event box.
  void Zone(float priority, const float min[3], const float max[3]);
  // The components entry: a run written by ComponentDataWriter.
  void Components(const std::vector<u8>& run);
  // The children entry: the child instance ids.
  void Children(const std::vector<u32>& ids);
  // The collision entry: word 0 the key of the collision record in the
  // instance's dataset (the fix-up makes it the record's address), word 1 the
  // name id of the collision shape.
  void Collision(u32 recordKey, u32 shapeName);
  // Any entry of the stream (its data padded to whole words).
  void Entry(u32 type, const std::vector<u8>& data);

  std::vector<u8> Bytes() const;

 private:
  u32 mId;
  u32 mArchetype;
  u32 mKind = 0;
  u32 mSubtype = 0;
  u32 mActivityKey = 0;
  float mPosition[3] = {};
  float mRotation[4] = {0, 0, 0, 1};
  float mZonePriority = 0;
  float mBoundsMin[3] = {};
  float mBoundsMax[3] = {};
  std::vector<u8> mEntries;
};

// The entry type of an instance's path (a rail, a ledge, a spline path).
constexpr u32 kPathEntry = 24;
// A path track through the points (x y z each, in the instance's space): a
// spline of ten-word keys ticksPerPoint apart, each key's tangents a third of
// the way to its neighbours, so that straight runs stay straight.
std::vector<u8> PathTrackBytes(const std::vector<float>& xyz, float ticksPerPoint);

// The entry type of an instance's position track (an animated object's).
constexpr u32 kPositionTrackEntry = 21;
// A position track of linear keys that moves the object from one point to
// another (world points: an animator's own track places the object) in the
// given ticks.
std::vector<u8> SlideTrackBytes(const float from[3], const float to[3], float ticks);

}  // namespace discwriter
