/*
 * Builds one instance record in memory and lays it out as bytes. The setters overwrite header
 * values and may come in any order before Bytes, while Entry and the methods built on it append to
 * mEntries, so their call order is the order in the stream. Bytes changes nothing and can be
 * called again after more entries. The two free functions return big-endian key tracks that can
 * serve as the data of an entry.
 */
#include "tools/discwriter/rominstancewriter.h"

#include <cstring>

#include "entity/instancerecord.h"
#include "tools/discwriter/bytes.h"

namespace discwriter {

RomInstanceWriter::RomInstanceWriter(u32 id, u32 archetype) : mId(id), mArchetype(archetype) {}

void RomInstanceWriter::Kind(u32 kind, u32 subtype) {
  mKind = kind;
  mSubtype = subtype;
}

void RomInstanceWriter::ActivityKey(u32 key) { mActivityKey = key; }

void RomInstanceWriter::Position(float x, float y, float z) {
  mPosition[0] = x;
  mPosition[1] = y;
  mPosition[2] = z;
}

void RomInstanceWriter::Rotation(float x, float y, float z, float w) {
  mRotation[0] = x;
  mRotation[1] = y;
  mRotation[2] = z;
  mRotation[3] = w;
}

void RomInstanceWriter::Zone(float priority, const float min[3], const float max[3]) {
  mZonePriority = priority;
  for (int i = 0; i < 3; ++i) {
    mBoundsMin[i] = min[i];
    mBoundsMax[i] = max[i];
  }
}

// The length word counts the type and length words as well as the padded data: 5 bytes of data
// make words 2, a length of 4 and 3 zero bytes at the end. The padding keeps mEntries a multiple
// of 4 bytes long, which Bytes relies on when it counts words.
void RomInstanceWriter::Entry(u32 type, const std::vector<u8>& data) {
  const u32 words = static_cast<u32>((data.size() + 3) / 4);
  AppendBig32(mEntries, type);
  AppendBig32(mEntries, words + 2);
  mEntries.insert(mEntries.end(), data.begin(), data.end());
  mEntries.resize(mEntries.size() + words * 4 - data.size(), 0);
}

void RomInstanceWriter::Collision(u32 recordKey, u32 shapeName) {
  std::vector<u8> data;
  AppendBig32(data, recordKey);
  AppendBig32(data, shapeName);
  Entry(ROMINSTANCE_ENTRY_ICS, data);
}

void RomInstanceWriter::Components(const std::vector<u8>& run) { Entry(ROMINSTANCE_ENTRY_COMPONENTS, run); }

void RomInstanceWriter::Children(const std::vector<u32>& ids) {
  std::vector<u8> data;
  AppendBig32(data, static_cast<u32>(ids.size()));
  for (u32 id : ids) AppendBig32(data, id);
  Entry(ROMINSTANCE_ENTRY_CHILDREN, data);
}

std::vector<u8> RomInstanceWriter::Bytes() const {
  RomInstance header{};
  // The struct is copied out raw below, so padding bytes must be zero too for equal input to give
  // equal output.
  std::memset(static_cast<void*>(&header), 0, sizeof header);
  header.id = mId;
  header.kind = mKind;
  header.subtype = mSubtype;
  header.activityKey = mActivityKey;
  header.archetype = mArchetype;
  for (int i = 0; i < 3; ++i) header.position[i] = mPosition[i];
  for (int i = 0; i < 4; ++i) header.rotation[i] = mRotation[i];
  header.zonePriority = mZonePriority;
  for (int i = 0; i < 3; ++i) {
    header.boundsMin[i] = mBoundsMin[i];
    header.boundsMax[i] = mBoundsMax[i];
  }
  header.streamWords = static_cast<u32>(mEntries.size() / 4);
  // Sized once and copied into: GCC 12's optimiser takes an insert at the end
  // of a freshly sized vector for an overflow (a false -Wstringop-overflow).
  std::vector<u8> out(sizeof header + mEntries.size());
  std::memcpy(out.data(), &header, sizeof header);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!mEntries.empty()) std::memcpy(out.data() + sizeof header, mEntries.data(), mEntries.size());
  return out;
}

std::vector<u8> PathTrackBytes(const std::vector<float>& xyz, float ticksPerPoint) {
  constexpr u8 kSplineKeys = 9;
  constexpr u8 kKeyWords = 10;
  const size_t keys = xyz.size() / 3;
  std::vector<u8> bytes(8 + keys * kKeyWords * 4);
  bytes[0] = kSplineKeys;
  bytes[1] = kKeyWords;
  host::WriteBig<u16>(&bytes[4], static_cast<u16>(keys));
  for (size_t k = 0; k < keys; ++k) {
    // A key is 40 bytes: the time at 0, the point at 4, the incoming control point at 16 and the
    // outgoing one at 28.
    u8* key = &bytes[8 + k * kKeyWords * 4];
    host::WriteBig<f32>(key, static_cast<f32>(k) * ticksPerPoint);
    // An end key stands in for its missing neighbour, so that its control point falls on the point
    // itself. For x values 0, 3, 9 the middle key gets 3 - 3/3 = 2 and 3 + 6/3 = 5.
    const size_t before = k > 0 ? k - 1 : k, after = k + 1 < keys ? k + 1 : k;
    for (int axis = 0; axis < 3; ++axis) {
      const f32 p = xyz[3 * k + axis];
      host::WriteBig<f32>(key + 4 + 4 * axis, p);
      host::WriteBig<f32>(key + 16 + 4 * axis, p - (p - xyz[3 * before + axis]) / 3.0f);
      host::WriteBig<f32>(key + 28 + 4 * axis, p + (xyz[3 * after + axis] - p) / 3.0f);
    }
  }
  return bytes;
}

std::vector<u8> SlideTrackBytes(const float from[3], const float to[3], float ticks) {
  constexpr u8 kLinearVectorKeys = 1;
  constexpr u8 kKeyWords = 4;
  std::vector<u8> bytes(8 + 2 * kKeyWords * 4);
  bytes[0] = kLinearVectorKeys;
  bytes[1] = kKeyWords;
  host::WriteBig<u16>(&bytes[4], 2);
  for (int k = 0; k < 2; ++k) {
    u8* key = &bytes[8 + k * kKeyWords * 4];
    host::WriteBig<f32>(key, k == 0 ? 0.0f : ticks);
    for (int axis = 0; axis < 3; ++axis) host::WriteBig<f32>(key + 4 + 4 * axis, k == 0 ? from[axis] : to[axis]);
  }
  return bytes;
}

}  // namespace discwriter
