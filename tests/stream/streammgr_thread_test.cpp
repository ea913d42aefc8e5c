// A fixture city streamed through the real stream and reader threads:
// instance trees read, resolved and released again, many at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/snipheap.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "tests/core/disc_fixture.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/rominstancewriter.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

constexpr u32 kRoots = 300;
constexpr u32 kKidsPerRoot = 3;

u32 RootId(u32 i) { return 0x10000 + i; }
u32 KidId(u32 i, u32 k) { return 0x20000 + i * kKidsPerRoot + k; }

class StreamMgrThreadTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    discwriter::StreamFileWriter instances(STREAM_TYPE_INSTANCE);
    for (u32 i = 0; i < kRoots; ++i) {
      discwriter::RomInstanceWriter root(RootId(i), 1);
      std::vector<u32> kids;
      for (u32 k = 0; k < kKidsPerRoot; ++k) {
        kids.push_back(KidId(i, k));
        discwriter::RomInstanceWriter kid(KidId(i, k), 2);
        kid.Position(static_cast<float>(i), static_cast<float>(k), 0);
        instances.Add(KidId(i, k), kid.Bytes());
      }
      root.Children(kids);
      instances.Add(RootId(i), root.Bytes());
    }
    Write(discwriter::StreamTypeFileName("cities/big/big", STREAM_TYPE_INSTANCE), instances.Bytes());
    Mount();
    StreamMgr::Create(StreamTestDisc::kBlockHeapKB, StreamTestDisc::kPoolKB, kStreamTestDataInfo);
    StreamMgr::AddStreamFile(STREAM_TYPE_INSTANCE, "cities/big/big_r", 100);
  }
  void TearDown() override {
    StreamMgr::Destroy();
    DiscFixture::TearDown();
  }
  static void Frame() { StreamMgr::Update(1.0f / 60.0f); }
};

TEST_F(StreamMgrThreadTest, InstanceTreesStreamInAndGoAgain) {
  ASSERT_TRUE(WaitUntil([] {
    Frame();
    return StreamMgr::isReady() == 1;
  }));
  std::vector<RomInstanceStr*> roots;
  for (u32 i = 0; i < kRoots; ++i) {
    // Every other tree is asked for with priority reads.
    roots.push_back(RomInstanceStr::Create(RootId(i), 0, i % 2));
    ASSERT_NE(roots.back(), nullptr);
  }
  ASSERT_TRUE(WaitUntil([&] {
    Frame();
    for (RomInstanceStr* root : roots) {
      if (!root->isReady()) return false;
    }
    return true;
  }));
  for (u32 i = 0; i < kRoots; ++i) {
    for (u32 k = 0; k < kKidsPerRoot; ++k) {
      auto* kid = static_cast<RomInstanceStr*>(StreamMgr::FindEntry(KidId(i, k), STREAM_TYPE_INSTANCE));
      ASSERT_NE(kid, nullptr);
      ASSERT_NE(kid->RomInstance(), nullptr);
      EXPECT_EQ(kid->RomInstance()->position[0].get(), static_cast<float>(i));
      EXPECT_EQ(kid->RomInstance()->position[1].get(), static_cast<float>(k));
    }
  }
  EXPECT_EQ(StreamMgr::GetNumEntries(STREAM_TYPE_INSTANCE), static_cast<int>(kRoots * (1 + kKidsPerRoot)));

  // Half released at once, half after a second request for them.
  for (u32 i = 0; i < kRoots; i += 2) roots[i]->Delete(0);
  for (u32 i = 1; i < kRoots; i += 2) RomInstanceStr::Create(RootId(i), 0, 0);
  for (u32 i = 1; i < kRoots; i += 2) {
    roots[i]->Delete(0);
    roots[i]->Delete(0);
  }
  ASSERT_TRUE(WaitUntil([] {
    Frame();
    return StreamMgr::FlushDelayedDelete() == 0 && StreamMgr::isIdle() == 1;
  }));
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 0);
}

// What a run with a fixed time step relies on: after the wait, every read
// asked for lands in the next frame, however fast the threads are.
TEST_F(StreamMgrThreadTest, AfterTheWaitEachReadLandsInTheNextFrame) {
  ASSERT_TRUE(WaitUntil([] {
    Frame();
    StreamMgr::WaitForReads();
    return StreamMgr::isReady() == 1;
  }));
  std::vector<RomInstanceStr*> roots;
  for (u32 i = 0; i < kRoots; ++i) roots.push_back(RomInstanceStr::Create(RootId(i), 0, 0));
  Frame();
  StreamMgr::WaitForReads();
  Frame();  // the roots land; their children are asked for
  for (RomInstanceStr* root : roots) ASSERT_NE(root->RomInstance(), nullptr);
  StreamMgr::WaitForReads();
  Frame();
  for (RomInstanceStr* root : roots) ASSERT_EQ(root->isReady(), 1);
  for (RomInstanceStr* root : roots) root->Delete(0);
  Frame();
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 0);
}

}  // namespace
