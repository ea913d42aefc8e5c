// Skins for the skinned-mesh tests: a skin record written with the rig
// writer, fixed up in the arena and made into a Skin4 over bind matrices.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "character/skin_4.h"
#include "tests/character/anim_fixture.h"
#include "tools/discwriter/rigwriter.h"

namespace animtest {

class LoadedSkin {
 public:
  LoadedSkin(const discwriter::RigSkin& rig, const std::vector<Mtx_t>& bind, u32 numVertices)
      : mRecord(discwriter::Skin4RomBytes(rig)) {
    Skin4Rom* rom = mRecord.As<Skin4Rom>();
    EXPECT_TRUE(Skin4Rom_Check(rom, mRecord.Size()));
    Skin4Rom_FixPtrs(rom);
    mSkin = Skin4_New(rom, bind.data(), static_cast<u32>(bind.size()), numVertices);
    EXPECT_NE(mSkin, nullptr);
  }
  ~LoadedSkin() { Skin4_Delete(mSkin); }
  LoadedSkin(const LoadedSkin&) = delete;
  LoadedSkin& operator=(const LoadedSkin&) = delete;

  Skin4* Get() const { return mSkin; }

 private:
  InHeap mRecord;
  Skin4* mSkin;
};

inline Mtx_t Identity() {
  Mtx_t m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

}  // namespace animtest
