// Skeletal-animation entries over the global animation file: tracks
// relocated in place, a missing note track, a record that fails its checks,
// and the animation cache's view of the entries.
#include "stream/skelanimstr.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "character/cs_skelanim.h"
#include "character/skelanimstream.h"
#include "host/bigendian.h"
#include "tests/character/animtree_fixture.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/rigwriter.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

constexpr u32 kNod = 0xA4100001;   // with notes
constexpr u32 kWave = 0xA4100002;  // without
constexpr u32 kBroken = 0xA4100003;
constexpr u32 kStored = 0xA4100004;  // its interval as stored, not as its keys span
constexpr u32 kShort = 0xA4100005;  // shorter than the header

// Five records share one global file, built by hand in SetUp because the disc helper's Publish
// names its files after a city. All but the short one start as valid Nod or Wave bytes, so each
// test differs from a good record in one known way.
class SkelAnimStrTest : public testing::Test {
 protected:
  // The heaps come first because the disc's stream manager needs them. The file must be written
  // before Mount and mounted before AddStreamFile, and the frames then carry out the reads that
  // make it ready.
  void SetUp() override {
    Mem_InitCoreHeaps();
    disc.emplace();
    std::vector<u8> broken = discwriter::SkelAnimStreamBytes(animtest::Wave());
    host::WriteBig<u32>(broken.data() + 216 + 4, 0x00FFFFF0);  // the first rotation track far past the record
    discwriter::StreamFileWriter file(STREAM_TYPE_SKELANIM);
    file.Add(kNod, discwriter::SkelAnimStreamBytes(animtest::Nod()));
    file.Add(kWave, discwriter::SkelAnimStreamBytes(animtest::Wave()));
    file.Add(kBroken, broken);
    std::vector<u8> stored = discwriter::SkelAnimStreamBytes(animtest::Nod());
    // Both ends are overwritten so that the loaded values can be traced to the record: 160 to 3200
    // spans 3040, while the unchanged Nod lasts 4800.
    host::WriteBig<f32>(stored.data() + offsetof(SkelAnim, startTime), 160.0f);
    host::WriteBig<f32>(stored.data() + offsetof(SkelAnim, endTime), 3200.0f);
    file.Add(kStored, stored);
    // A uniform fill makes any later write into the record visible.
    file.Add(kShort, std::vector<u8>(100, 0xEE));
    disc->Write(std::string(STREAM_GLOBAL_SKELANIM_FILE) + STREAM_FILE_EXTENSION, file.Bytes());
    disc->Mount();
    StreamMgr::AddStreamFile(STREAM_TYPE_SKELANIM, STREAM_GLOBAL_SKELANIM_FILE, 200);
    disc->Frames(10);
    ASSERT_TRUE(StreamMgr::isReady());
  }
  void TearDown() override {
    // The cache test installs a source that would outlive its fixture, so it is taken out before
    // the stream manager goes.
    SkelAnimStream_SetSource(nullptr);
    disc.reset();
  }

  // Optional, so that it can be built after the core heaps and destroyed in TearDown.
  std::optional<StreamTestDisc> disc;
};

TEST_F(SkelAnimStrTest, TracksAreRelocatedInPlaceAndAMissingNoteTrackIsNull) {
  SkelAnimStr* nod = SkelAnimStr::Create(kNod, 0, 0);
  SkelAnimStr* wave = SkelAnimStr::Create(kWave, 0, 0);
  ASSERT_NE(nod, nullptr);
  // Create only queues the read, so there is no animation until Settle has run the frames that
  // land it.
  EXPECT_EQ(nod->SkelAnim(), nullptr) << "not ready";
  disc->Settle();
  for (SkelAnimStr* entry : {nod, wave}) {
    const SkelAnim* anim = entry->SkelAnim();
    ASSERT_NE(anim, nullptr);
    const auto* begin = static_cast<const u8*>(entry->mpData);
    ASSERT_EQ(SkelAnim_NumAnims(anim), 2);
    for (int i = 0; i < 2; ++i) {
      for (const AnimTrack* track : {SkelAnim_PosAnim(anim, i), SkelAnim_RotAnim(anim, i)}) {
        // Null is legal here: Wave has no position track for bone 0, which is checked below.
        if (track == nullptr) continue;
        const auto* at = reinterpret_cast<const u8*>(track);
        EXPECT_TRUE(at > begin && at < begin + entry->mnSize) << "inside the record";
      }
    }
  }
  // The loop skips null tracks and would pass with none at all, so these checks name the ones that
  // must exist.
  EXPECT_NE(SkelAnim_RotAnim(nod->SkelAnim(), 0), nullptr);
  EXPECT_NE(SkelAnim_Notetrack(nod->SkelAnim()), nullptr);
  EXPECT_EQ(SkelAnim_Notetrack(wave->SkelAnim()), nullptr);
  EXPECT_EQ(SkelAnim_PosAnim(wave->SkelAnim(), 0), nullptr) << "an offset of -1 gives no track";
  EXPECT_FLOAT_EQ(SkelAnim_Duration(nod->SkelAnim()), 4800.0f);
  nod->Delete(0);
  wave->Delete(0);
}

TEST_F(SkelAnimStrTest, AnAnimationKeepsItsStoredInterval) {
  SkelAnimStr* entry = SkelAnimStr::Create(kStored, 0, 0);
  ASSERT_NE(entry, nullptr);
  disc->Settle();
  ASSERT_NE(entry->SkelAnim(), nullptr);
  EXPECT_EQ(entry->SkelAnim()->startTime.get(), 160.0f);
  EXPECT_EQ(entry->SkelAnim()->endTime.get(), 3200.0f);
  entry->Delete(0);
}

TEST_F(SkelAnimStrTest, ARecordThatFailsItsChecksResolvesWithoutBones) {
  // Capture starts before Create so that a message from any step of the load is caught.
  testing::internal::CaptureStderr();
  SkelAnimStr* broken = SkelAnimStr::Create(kBroken, 0, 0);
  disc->Settle();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("a_strm_s.wii"), std::string::npos) << log;
  ASSERT_NE(broken->SkelAnim(), nullptr);
  // A failed check leaves an animation with zero bones, not a null pointer, so code that walks the
  // bones simply finds none. The short record below is the case that gives null.
  EXPECT_EQ(SkelAnim_NumAnims(broken->SkelAnim()), 0);
  broken->Delete(0);
}

// Too short for the header an emptied animation writes: no animation at all,
// and a waiter is still told.
TEST_F(SkelAnimStrTest, ARecordShorterThanItsHeaderResolvesWithoutAnAnimation) {
  testing::internal::CaptureStderr();
  SkelAnimStr* entry = SkelAnimStr::Create(kShort, 0, 0);
  bool told = false;
  // The flag is reached through the user pointer, as a lambda without captures can serve as a
  // plain function pointer. It is registered before any frame runs, so it has to wait for the
  // resolve.
  entry->AddResolveCallback([](SkelAnimStreamRef*, void* user) { *static_cast<bool*>(user) = true; }, &told, 0);
  disc->Settle();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("shorter than its header"), std::string::npos) << log;
  EXPECT_TRUE(told);
  EXPECT_EQ(entry->SkelAnim(), nullptr);
  // Bytes 72 to 75 lie inside the 100 that were stored, so this reads the record's own fill.
  // Another value would mean that an emptied header had been written into it.
  EXPECT_EQ(host::ReadBig<u32>(static_cast<u8*>(entry->mpData) + 72), 0xEEEEEEEEu) << "its bytes stay as read";
  entry->Delete(0);
}

TEST_F(SkelAnimStrTest, TheAnimationCacheSeesTheEntriesThroughTheInstalledSource) {
  SkelAnimStr_InstallSource();
  SkelAnimStreamRef* ref = SkelAnimStream_Create(kNod, 0, 0);
  ASSERT_NE(ref, nullptr);
  EXPECT_FALSE(ref->IsResolved());
  int calls = 0;
  SkelAnim* seen = nullptr;
  // Holds pointers to the test's locals, which stay alive through every Settle below.
  struct Seen {
    int* calls;
    SkelAnim** anim;
  } seenArgs{&calls, &seen};
  const auto record = [](SkelAnimStreamRef* entry, void* user) {
    auto* s = static_cast<Seen*>(user);
    ++*s->calls;
    *s->anim = entry->GetSkelAnim();
  };
  // Function and argument are the same in both calls, so only the last number tells them apart.
  // Deleting 2 must leave 1 in place, giving exactly one call.
  ref->AddResolveCallback(record, &seenArgs, 1);
  ref->AddResolveCallback(record, &seenArgs, 2);
  ref->DeleteResolveCallback(2);  // taken back before it ran
  // Create gave the first reference and this adds a second, hence the two releases of ref at the
  // end.
  ref->AddRef();
  EXPECT_EQ(ref->GetRefCount(), 2);
  disc->Settle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, ref->GetSkelAnim());
  EXPECT_NE(seen, nullptr);
  ref->AddResolveCallback(record, &seenArgs, 3);
  EXPECT_EQ(calls, 2) << "resolved already: at once";

  // An entry deleted with a callback still waiting frees its argument block.
  SkelAnimStreamRef* other = SkelAnimStream_Create(kWave, 0, 0);
  other->AddResolveCallback(record, &seenArgs, 4);
  // No frame has run since this entry was created, so its read has not landed and its callback has
  // not been called.
  other->Release();
  ref->Release();
  ref->Release();
  disc->Settle();
  // Still 2: the released entry's callback was dropped, not run late.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(StreamMgr::GetNumEntries(STREAM_TYPE_SKELANIM), 0);
}

}  // namespace
