// Small helpers of the animation tests: tracks written with the disc writer,
// records copied into the engine's heap (where arena references can point),
// and comparisons of float outputs.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "character/animtrack.h"
#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/skelbone.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "tools/discwriter/animtrackwriter.h"
#include "tools/discwriter/rigwriter.h"

namespace animtest {

// sin 45 degrees: the parts of a quarter turn's quaternion.
constexpr f32 kSin45 = 0.70710678f;

struct Key {
  f32 time;
  std::vector<f32> values;
};

// The bytes of a track of those keys; range modes and flags as given.
inline std::vector<u8> TrackBytes(u8 keyType, const std::vector<Key>& keys, u8 before = 0, u8 after = 0,
                                  bool withNormals = false) {
  discwriter::AnimTrackWriter writer(keyType, withNormals);
  writer.SetRangeModes(before, after);
  for (const Key& key : keys) EXPECT_TRUE(writer.AddKey(key.time, key.values));
  return writer.Bytes();
}

inline AnimTrack* AsTrack(std::vector<u8>& bytes) { return reinterpret_cast<AnimTrack*>(bytes.data()); }

// A copy of bytes in a block of the current heap, freed with the object.
class InHeap {
 public:
  explicit InHeap(const std::vector<u8>& bytes) : mSize(static_cast<u32>(bytes.size())) {
    mBlock = static_cast<u8*>(_Mem_AllocAlign(mSize, ALIGN_32));
    std::memcpy(mBlock, bytes.data(), bytes.size());
  }
  ~InHeap() { Mem_Free(mBlock); }
  InHeap(const InHeap&) = delete;
  InHeap& operator=(const InHeap&) = delete;

  template <class T>
  T* As() const {
    return reinterpret_cast<T*>(mBlock);
  }
  u32 Size() const { return mSize; }

 private:
  u8* mBlock;
  u32 mSize;
};

inline u16 BoneType(const char* name) { return static_cast<u16>(SkelBone_StringToType(name)); }

inline discwriter::AnimTrackWriter Track(u8 type, const std::vector<Key>& keys) {
  discwriter::AnimTrackWriter writer(type);
  for (const Key& key : keys) EXPECT_TRUE(writer.AddKey(key.time, key.values));
  return writer;
}

// The streamed form of an animation, resolved in place.
class StreamedAnim {
 public:
  explicit StreamedAnim(const discwriter::RigAnimation& rig) : mRecord(discwriter::SkelAnimStreamBytes(rig)) {
    EXPECT_TRUE(SkelAnim_ResolveStreamed(Get(), mRecord.Size()));
  }
  SkelAnim* Get() const { return mRecord.As<SkelAnim>(); }

 private:
  InHeap mRecord;
};

// A working pose cloned from a written skeleton, freed with the object.
class Pose {
 public:
  explicit Pose(const discwriter::RigSkeleton& skeleton) : mRecord(discwriter::BoneArrayBytes(skeleton)) {
    mPose = BoneArray_Clone(mRecord.As<BoneArray>());
  }
  ~Pose() { BoneArray_Delete(mPose); }
  Pose(const Pose&) = delete;
  Pose& operator=(const Pose&) = delete;

  BoneArray* Get() const { return mPose; }
  SkelBone* Bone(int i) const { return BoneArray_Bone(mPose, i); }

 private:
  InHeap mRecord;
  BoneArray* mPose;
};

// A test name from a case's description: letters and digits, the rest '_'.
inline std::string CaseName(const char* what) {
  std::string name = what;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

inline ::testing::AssertionResult FloatsNear(const f32* got, const std::vector<double>& want, double tol = 1e-5) {
  int i = 0;
  for (double w : want) {
    if (!(std::fabs(got[i] - w) <= tol)) {
      std::string all;
      for (size_t k = 0; k < want.size(); ++k) all += std::to_string(got[k]) + " ";
      return ::testing::AssertionFailure() << "component " << i << " is " << got[i] << ", want " << w << " (got "
                                           << all << ")";
    }
    ++i;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QNear(const Q_t& got, const Q_t& want, double tol = 1e-5) {
  const f32 q[4] = {got.x, got.y, got.z, got.w};
  return FloatsNear(q, {want.x, want.y, want.z, want.w}, tol);
}

inline ::testing::AssertionResult VNear(const V_t& got, const V_t& want, double tol = 1e-5) {
  const f32 v[3] = {got.x, got.y, got.z};
  return FloatsNear(v, {want.x, want.y, want.z}, tol);
}

inline ::testing::AssertionResult MtxNear(const Mtx_t& got, const Mtx_t& want, double tol = 1e-5) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!(std::fabs(got.m[r][c] - want.m[r][c]) <= tol)) {
        return ::testing::AssertionFailure() << "m[" << r << "][" << c << "] is " << got.m[r][c] << ", want "
                                             << want.m[r][c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace animtest
