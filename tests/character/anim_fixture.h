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
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "tools/discwriter/animtrackwriter.h"

namespace animtest {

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
