// The vertex heap: a ring of per-frame vertices with no reset and no free.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "render/core/nimbra.h"
#include "render/core/vtxheap.h"

namespace {

class VtxHeapTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    mBlock = static_cast<u8*>(_Mem_AllocAlign(kSize, ALIGN_32));
    ASSERT_NE(mBlock, nullptr);
    std::memset(mBlock, 0xAB, kSize);
    VtxHeap_Init(mBlock, kSize);
  }
  void TearDown() override {
    VtxHeap_Init(nullptr, 0);  // no later case draws into the freed ring
    Mem_Free(mBlock);
  }

  static u8* Bytes(GXVec3* p) { return reinterpret_cast<u8*>(p); }

  static constexpr u32 kSize = 480;  // room for 40 vertices
  u8* mBlock = nullptr;
};

TEST_F(VtxHeapTest, CountsRoundUpToFourVerticesAndTheExtraOnesAreZeroed) {
  GXVec3* v = nullptr;
  VtxHeap_AllocV(5, ALIGN_8, &v);
  ASSERT_EQ(Bytes(v), mBlock);
  EXPECT_EQ(Nimbra_VtxHeap.current, mBlock + 8 * 12) << "room for 8";
  for (u32 i = 5 * 12; i < 8 * 12; ++i) EXPECT_EQ(mBlock[i], 0) << "byte " << i;
  EXPECT_EQ(mBlock[5 * 12 - 1], 0xAB) << "the caller's vertices are not touched";

  // The next block starts at the alignment asked for.
  VtxHeap_AllocV(1, ALIGN_64, &v);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v) % 64, 0u);
  EXPECT_GE(Bytes(v), mBlock + 96);
}

TEST_F(VtxHeapTest, ABlockThatWouldEndAtTheEndWrapsToTheBase) {
  GXVec3* v = nullptr;
  VtxHeap_AllocV(36, ALIGN_8, &v);  // 432 bytes: 48 left
  ASSERT_EQ(Bytes(v), mBlock);
  VtxHeap_AllocV(4, ALIGN_8, &v);   // 48 bytes would end exactly at the end
  EXPECT_EQ(Bytes(v), mBlock);
  EXPECT_EQ(Nimbra_VtxHeap.peak, mBlock + 432) << "where the ring had reached";
  EXPECT_EQ(Nimbra_VtxHeap.current, mBlock + 48);
  VtxHeap_AllocV(3, ALIGN_8, &v);  // 4 vertices ending short of the end do not wrap
  EXPECT_EQ(Bytes(v), mBlock + 48);
}

// A block longer than the ring would run past its end: it is refused, and
// so is a negative count.
TEST_F(VtxHeapTest, BlocksLargerThanTheRingAreRefused) {
  GXVec3* v = reinterpret_cast<GXVec3*>(mBlock);
  for (int n : {41, 1000000, -1}) {
    VtxHeap_AllocV(n, ALIGN_8, &v);
    EXPECT_EQ(v, nullptr) << n << " vertices";
  }
  EXPECT_EQ(Nimbra_VtxHeap.current, mBlock) << "a refusal leaves the ring as it was";
  VtxHeap_AllocV(40, ALIGN_8, &v);  // the whole ring fits from the base
  EXPECT_EQ(Bytes(v), mBlock);
  VtxHeap_AllocV(40, ALIGN_128, &v);  // but not when the alignment pushes it along
  if (reinterpret_cast<std::uintptr_t>(mBlock) % 128 != 0) {
    EXPECT_EQ(v, nullptr);
  }
}

TEST(VtxHeapOpenTest, OpeningAllocatesTheRingAndAFailedOpenRefusesEveryBlock) {
  Mem_InitCoreHeaps();
  void* block = Nimbra_Open(153600);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Nimbra_pVtxHeapBase, block);
  EXPECT_EQ(Nimbra_vVtxHeapSize, 153600u);
  GXVec3* v = nullptr;
  VtxHeap_AllocV(4, ALIGN_32, &v);
  EXPECT_EQ(static_cast<void*>(v), block);
  Nimbra_Update(0.016f);  // no reset
  VtxHeap_AllocV(4, ALIGN_32, &v);
  EXPECT_EQ(static_cast<void*>(v), static_cast<u8*>(block) + 64) << "48 bytes on, aligned to 32";
  Mem_Free(block);

  VtxHeap_Init(nullptr, 153600);
  VtxHeap_AllocV(1, ALIGN_8, &v);
  EXPECT_EQ(v, nullptr);
}

}  // namespace
