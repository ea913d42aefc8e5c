// The persistence store: records by id on the store's heap, and the image a
// save game carries.
#include "game/persistencemgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/snipheap.h"
#include "host/bigendian.h"

namespace {

// The tests compare the store's saved image byte for byte with one built here by hand from a list
// of Rec, so the format is checked against a second writer. Put and Get move strings in and out
// through Save and Load, and the fixture gives each test a fresh store on its own 16 KB heap.
struct Rec {
  u32 id;
  std::string data;
};

// An image of the records in the order given; count overrides the count word.
std::vector<u8> Image(const std::vector<Rec>& records, long long count = -1) {
  std::vector<u8> out(4);
  // A negative count means the true number of records. The parameter is a long long so that
  // 0xFFFFFFFF can still be passed as a count.
  host::WriteBig<u32>(out.data(), count >= 0 ? static_cast<u32>(count) : static_cast<u32>(records.size()));
  for (const Rec& r : records) {
    // An offset is kept, not a pointer, because resize may move the buffer. One record of "abcd"
    // gives 4 + 8 + 4 = 16 bytes.
    const size_t at = out.size();
    out.resize(at + 8 + r.data.size());
    host::WriteBig<u32>(&out[at], r.id);
    host::WriteBig<u32>(&out[at + 4], static_cast<u32>(r.data.size()));
    std::memcpy(&out[at + 8], r.data.data(), r.data.size());
  }
  return out;
}

std::vector<u8> ImageOf(const PersistenceMgr& store) {
  std::vector<u8> out(store.SavegameSizeof());
  // SavegameSave is given no length, so the buffer must first be sized by SavegameSizeof.
  store.SavegameSave(out.data());
  return out;
}

void Put(PersistenceMgr& store, u32 id, const std::string& data) {
  // Save hands back a larger existing record at its old size, so putting "ab" over "abcd" would
  // leave "abcd". A failed assertion here leaves Put only; the calling test runs on.
  void* p = store.Save(id, static_cast<u32>(data.size()));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, data.data(), data.size());
}

std::string Get(const PersistenceMgr& store, u32 id) {
  u32 size = 0;
  const void* p = store.Load(id, &size);
  // The marker tells a missing record from one that exists with no data, which gives an empty
  // string.
  return p ? std::string(static_cast<const char*>(p), size) : "<none>";
}

class PersistenceMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    mpHeap = Heap_NewInMem2(16 * 1024, "store heap", ALIGN_8);
    ASSERT_NE(mpHeap, nullptr);
    mpStore = new PersistenceMgr(mpHeap);
  }
  void TearDown() override {
    // The store goes before the heap, since its records live there.
    delete mpStore;
    Heap_Delete(mpHeap);
    Mem_FailAllocation(0);
  }
  Heap* mpHeap = nullptr;
  PersistenceMgr* mpStore = nullptr;
};

TEST_F(PersistenceMgrTest, RecordsLiveOnTheStoreHeapAndFlushEmptiesIt) {
  // Measured once the store exists, so that the later comparison counts nothing but what the
  // records took.
  const u32 empty = mpHeap->used;
  EXPECT_EQ(mpStore->Load(7), nullptr);
  Put(*mpStore, 7, "abcd");
  Put(*mpStore, 8, "xy");
  EXPECT_EQ(Get(*mpStore, 7), "abcd");
  EXPECT_EQ(Get(*mpStore, 8), "xy");
  // Data bytes only, 4 + 2; the image's 8-byte headers are not counted.
  EXPECT_EQ(mpStore->TotalBytes(), 6u);
  EXPECT_GT(mpHeap->used, empty);

  mpStore->Flush();
  EXPECT_EQ(mpStore->Load(7), nullptr);
  EXPECT_EQ(mpStore->Load(8), nullptr);
  EXPECT_EQ(mpStore->TotalBytes(), 0u);
  EXPECT_EQ(mpHeap->used, empty);
}

TEST_F(PersistenceMgrTest, AnExistingRecordIsReusedAndGrownWhenAskedForMore) {
  Put(*mpStore, 5, "12345678");
  u32 size = 0;
  // Smaller or equal: the same record as it is.
  const void* same = mpStore->Save(5, 4, &size);
  EXPECT_EQ(same, mpStore->Load(5));
  // The size reported is the record's own 8, not the 4 asked for.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(mpStore->TotalBytes(), 8u);

  // Larger (a record saved by an older object, or loaded from a save): grown,
  // its bytes kept at the start, never written past.
  auto* grown = static_cast<u8*>(mpStore->Save(5, 12, &size));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(std::memcmp(grown, "12345678", 8), 0);
  std::memcpy(grown + 8, "9abc", 4);
  EXPECT_EQ(Get(*mpStore, 5), "123456789abc");
  EXPECT_EQ(mpStore->TotalBytes(), 12u);
  EXPECT_EQ(mpStore->NumRecords(), 1u);
}

TEST_F(PersistenceMgrTest, ARecordThatCannotBeAllocatedIsNullAndTheStoreStaysWhole) {
  Put(*mpStore, 5, "abcd");
  // The failure is armed again before each Save that is meant to hit it.
  Mem_FailAllocation(1);
  EXPECT_EQ(mpStore->Save(6, 4), nullptr);
  Mem_FailAllocation(1);
  EXPECT_EQ(mpStore->Save(5, 100), nullptr);  // growing fails: the old record stays
  EXPECT_EQ(Get(*mpStore, 5), "abcd");
  EXPECT_EQ(mpStore->Load(6), nullptr);
  EXPECT_EQ(mpStore->TotalBytes(), 4u);
  // A heap too small for the record.
  EXPECT_EQ(mpStore->Save(9, 64 * 1024), nullptr);
  EXPECT_EQ(mpStore->NumRecords(), 1u);
}

TEST_F(PersistenceMgrTest, TheImageListsRecordsByBucketNewestFirst) {
  EXPECT_EQ(ImageOf(*mpStore), Image({}));  // the single word 0

  // 1 and 124 share bucket 1 (ids modulo 123); 123 is bucket 0.
  Put(*mpStore, 1, "one");
  Put(*mpStore, 124, "x");
  Put(*mpStore, 123, "");
  Put(*mpStore, 2, "two!");
  const std::vector<u8> image = ImageOf(*mpStore);
  // Buckets ascend: 123 in 0, then 124 and 1 in 1, then 2. 124 was put after 1, so it comes first.
  EXPECT_EQ(image, Image({{123, ""}, {124, "x"}, {1, "one"}, {2, "two!"}}));
  // The count word, four headers (the empty record has one too) and 0 + 1 + 3 + 4 data bytes make
  // 44.
  EXPECT_EQ(image.size(), 4 + 8 * 4 + 8u);

  PersistenceMgr copy(nullptr);
  ASSERT_TRUE(copy.SavegameLoad(image.data(), static_cast<u32>(image.size()), "test"));
  EXPECT_EQ(copy.NumRecords(), 4u);
  EXPECT_EQ(copy.TotalBytes(), mpStore->TotalBytes());
  for (u32 id : {1u, 2u, 123u, 124u}) EXPECT_EQ(Get(copy, id), Get(*mpStore, id)) << id;
  EXPECT_EQ(copy.SavegameSizeof(), image.size());
}

TEST_F(PersistenceMgrTest, LoadingAnImageReplacesEveryRecord) {
  Put(*mpStore, 40, "old");
  const std::vector<u8> image = Image({{41, "new"}, {41, "longer"}});  // a repeated id grows its record
  ASSERT_TRUE(mpStore->SavegameLoad(image.data(), 64, "test"));
  EXPECT_EQ(mpStore->Load(40), nullptr);
  EXPECT_EQ(Get(*mpStore, 41), "longer");
}

// Images come from save files: every record must lie inside the image's area,
// and a bad one is refused before the store changes.
TEST_F(PersistenceMgrTest, AnImageRunningOutOfItsAreaIsRefusedAndTheStoreKept) {
  struct Case {
    const char* what;
    std::vector<u8> image;
    u32 area;
    bool good;
  };
  const std::vector<u8> two = Image({{1, "abcd"}, {2, "ef"}});  // 4 + 12 + 10 = 26 bytes
  std::vector<u8> hugeSize = Image({{1, "abcd"}});
  // Offset 8 is the first record's size, after the count and the id. Its data starts at 12, and 12
  // + 0xFFFFFFF8 wraps to 4 in 32 bits, which would seem to lie inside the area.
  host::WriteBig<u32>(&hugeSize[8], 0xFFFFFFF8u);
  const Case cases[] = {
      {"exactly filling its area", two, 26, true},
      {"last record's data one byte short", two, 25, false},
      {"second header past the end", two, 19, false},
      {"an area too small for the count", Image({}), 3, false},
      {"a count of more records than its area holds", Image({{1, "abcd"}}, 2), 16, false},
      {"a count of four thousand million", Image({}, 0xFFFFFFFF), 1024, false},
      {"a size that wraps the offset", hugeSize, 1024, false},
      {"an empty image in a small area", Image({}), 4, true},
  };
  for (const Case& c : cases) {
    // The 16 spare bytes let the whole 26-byte image be present even when the area is given as 25
    // or 19, so a refusal must come from the stated area.
    std::vector<u8> area(c.area + 16, 0);
    std::memcpy(area.data(), c.image.data(), std::min<size_t>(c.image.size(), area.size()));
    EXPECT_EQ(PersistenceMgr::SavegameCheck(area.data(), c.area, c.what), c.good) << c.what;
    // Clears what an earlier good case loaded, so record 99 alone shows whether this load replaced
    // the store.
    mpStore->Flush();
    Put(*mpStore, 99, "kept");
    EXPECT_EQ(mpStore->SavegameLoad(area.data(), c.area, c.what), c.good) << c.what;
    EXPECT_EQ(Get(*mpStore, 99), c.good ? "<none>" : "kept") << c.what;
  }
}

TEST_F(PersistenceMgrTest, AnImageLargerThanTheHeapLoadsWhatFitsAndSaysSo) {
  std::vector<Rec> records;
  // Eight records of 3000 bytes are 24000, more than the heap's 16384, so at most five can fit.
  for (u32 id = 1; id <= 8; ++id) records.push_back({id, std::string(3000, static_cast<char>('a' + id))});
  const std::vector<u8> image = Image(records);
  // The image is well formed, so false here means a partial load, unlike a refused image, which
  // leaves the store as it was.
  EXPECT_FALSE(mpStore->SavegameLoad(image.data(), static_cast<u32>(image.size()), "test"));
  EXPECT_GT(mpStore->NumRecords(), 0u);
  EXPECT_LT(mpStore->NumRecords(), 8u);
  for (u32 id = 1; id <= 8; ++id) {
    const std::string got = Get(*mpStore, id);
    if (got != "<none>") {
      // A record that did load must be complete, not cut short. Ids start at 1, hence the index id
      // - 1.
      EXPECT_EQ(got, records[id - 1].data);
    }
  }
}

}  // namespace
