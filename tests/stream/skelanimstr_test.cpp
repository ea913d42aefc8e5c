// Skeletal-animation entries: records delivered by the stand-in, resolved in
// the entry's own memory, refused records emptied, and the animation cache
// served by them end to end.
#include "stream/skelanimstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "character/cs_skelanim.h"
#include "character/skelanimcache.h"
#include "character/skelbone.h"
#include "core/snipheap.h"
#include "stream/streamstandin.h"
#include "tools/discwriter/rigwriter.h"

namespace {

std::vector<u8> Record() {
  discwriter::RigAnimation rig;
  rig.entries.push_back({static_cast<u16>(SkelBone_StringToType("head")), {}, discwriter::AnimTrackWriter(ANIMKEY_LINQ), {}});
  EXPECT_TRUE(rig.entries[0].rot->AddKey(0, {0, 0, 0, 1}));
  EXPECT_TRUE(rig.entries[0].rot->AddKey(4800, {0, 0, 1, 0}));
  return discwriter::SkelAnimStreamBytes(rig);
}

// A record in the arena, as the stream files would hold it.
struct Offered {
  explicit Offered(const std::vector<u8>& bytes) : size(static_cast<u32>(bytes.size())) {
    data = static_cast<u8*>(_Mem_AllocAlign(size, ALIGN_32));
    std::memcpy(data, bytes.data(), size);
  }
  ~Offered() { Mem_Free(data); }
  u8* data;
  u32 size;
};

class SkelAnimStrTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    SkelAnimStr_InstallAnimSource();
  }
  void TearDown() override {
    SkelAnimCache::Destroy();
    SkelAnimStr_ResetRecords();
    StreamStandIn_Reset();
    SkelAnimStream_SetSource(nullptr);
  }
};

TEST_F(SkelAnimStrTest, ARecordArrivesResolvedInTheEntrysOwnMemory) {
  Offered record(Record());
  SkelAnimStr* entry = SkelAnimStr::Create(21, 0, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->SkelAnim(), nullptr);
  SkelAnimStr_AddRecord(21, record.data, record.size);
  EXPECT_EQ(StreamStandIn_CompleteReads(), 1);
  SkelAnim* anim = entry->SkelAnim();
  ASSERT_NE(anim, nullptr);
  EXPECT_NE(static_cast<void*>(anim), static_cast<void*>(record.data)) << "the delivered bytes stay as they are";
  EXPECT_EQ(SkelAnim_NumAnims(anim), 1);
  ASSERT_NE(SkelAnim_RotAnim(anim, 0), nullptr);
  EXPECT_FLOAT_EQ(SkelAnim_Duration(anim), 4800);

  EXPECT_EQ(SkelAnimStr::Create(21, 0, 0), entry);
  EXPECT_EQ(entry->GetRefCount(), 2);
  entry->Release();
  entry->Release();
  EXPECT_EQ(StreamStandIn_FindEntry(21, SkelAnimStr::kType), nullptr);

  // A new entry of the same id reads the record afresh.
  SkelAnimStr* again = SkelAnimStr::Create(21, 0, 0);
  EXPECT_EQ(StreamStandIn_CompleteReads(), 1);
  ASSERT_NE(again->SkelAnim(), nullptr);
  EXPECT_NE(SkelAnim_RotAnim(again->SkelAnim(), 0), nullptr);
  again->Release();
}

TEST_F(SkelAnimStrTest, ARefusedRecordResolvesWithoutBones) {
  std::vector<u8> bytes = Record();
  bytes[75] = 200;  // numAnims
  Offered broken(bytes);
  Offered stub(std::vector<u8>(16, 0));
  SkelAnimStr_AddRecord(22, broken.data, broken.size);
  SkelAnimStr_AddRecord(23, stub.data, stub.size);
  SkelAnimStr* entry = SkelAnimStr::Create(22, 0, 0);
  SkelAnimStr* tiny = SkelAnimStr::Create(23, 0, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(StreamStandIn_CompleteReads(), 2);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("animation 0x00000016 is refused"), std::string::npos) << log;
  EXPECT_NE(log.find("animation 0x00000017 is refused"), std::string::npos) << log;
  ASSERT_TRUE(entry->IsResolved() && tiny->IsResolved());
  EXPECT_EQ(SkelAnim_NumAnims(entry->SkelAnim()), 0);
  EXPECT_EQ(SkelAnim_NumAnims(tiny->SkelAnim()), 0);
  entry->Release();
  tiny->Release();
}

TEST_F(SkelAnimStrTest, TheCacheIsServedOnArrival) {
  Offered record(Record());
  SkelAnimCache::Create();
  struct Got {
    SkelAnim* anim = nullptr;
    static void Callback(void* arg, SkelAnim* anim) { static_cast<Got*>(arg)->anim = anim; }
  } got;
  ASSERT_EQ(SkelAnimCache::GetAnim(30, Got::Callback, &got), 1);
  SkelAnimStr_AddRecord(30, record.data, record.size);
  EXPECT_EQ(got.anim, nullptr);
  StreamStandIn_CompleteReads();
  ASSERT_NE(got.anim, nullptr);
  EXPECT_EQ(SkelAnim_NumAnims(got.anim), 1);

  auto* entry = static_cast<SkelAnimStr*>(StreamStandIn_FindEntry(30, SkelAnimStr::kType));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetRefCount(), 2);
  SkelAnimCache::ReleaseAnim(30, Got::Callback, &got, 1);
  EXPECT_EQ(StreamStandIn_FindEntry(30, SkelAnimStr::kType), nullptr) << "freed at once";
}

}  // namespace
