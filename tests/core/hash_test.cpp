/*
 * Exercises three u32-keyed hash tables against real core heaps, which the fixture sets up before
 * each test. HashTab and HashFixed are filled, searched, walked and emptied through their calls,
 * and heap use taken before and after some tests shows whether memory came back. HashCompact is a
 * single block holding header, bucket starts and elements; the tests lay one out by hand, query
 * it, and then hold the writer's bytes and the validator's verdicts against it. Several tests arm
 * an allocation failure just before the call that should meet it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/hashfixed.h"
#include "core/snipheap.h"
#include "core/sniphash.h"

namespace {

// The tables store plain pointers, so the tests pack small integers into them and unpack them with
// Raw. These pointers must never be dereferenced.
void* Value(uintptr_t v) { return reinterpret_cast<void*>(v); }
uintptr_t Raw(void* p) { return reinterpret_cast<uintptr_t>(p); }

class HashTest : public ::testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }
  static u32 HeapUsed() { return Mem_GetHeap()->used; }
};

// ---- HashTab ----

TEST_F(HashTest, HashTabWithoutDuplicatesKeepsOneEntryWithTheLatestValue) {
  HashTab* t = HashTab_New(13);
  ASSERT_NE(t, nullptr);
  HashTab_Insert(t, 7, Value(1));
  HashTab_Insert(t, 7, Value(2));
  EXPECT_EQ(HashTab_NumEntries(t), 1u);
  EXPECT_EQ(Raw(HashTab_Find(t, 7)), 2u);
  // With 13 buckets, 20 % 13 = 7, so the lookup meets the entry of key 7 and has to compare keys
  // rather than trust the bucket.
  EXPECT_EQ(HashTab_Find(t, 20), nullptr);  // same bucket, absent
  HashTab_Delete(t);
}

TEST_F(HashTest, HashTabChainsKeysOfOneBucketAndRemovesFromTheMiddle) {
  HashTab* t = HashTab_New(4);
  ASSERT_NE(t, nullptr);
  // With 4 buckets, keys 1, 5 and 9 all fall in bucket 1 and key 2 in bucket 2. New entries go to
  // the front, so the chain reads 9, 5, 1 and key 5 is the one with neighbours on both sides.
  for (u32 key : {1u, 5u, 9u, 2u}) HashTab_Insert(t, key, Value(key * 10));
  HashTab_Remove(t, 5);
  HashTab_Remove(t, 5);   // absent now
  HashTab_Remove(t, 13);  // never there
  EXPECT_EQ(HashTab_NumEntries(t), 3u);
  EXPECT_EQ(HashTab_Find(t, 5), nullptr);
  EXPECT_EQ(Raw(HashTab_Find(t, 1)), 10u);
  EXPECT_EQ(Raw(HashTab_Find(t, 9)), 90u);

  // Bucket by bucket, newest first within a bucket.
  std::vector<u32> order;
  // The lambda captures nothing so that it can convert to a plain function pointer; the vector
  // travels through the user argument instead.
  HashTab_Call(
      t, [](HashTab*, u32 key, void*, void* user) { static_cast<std::vector<u32>*>(user)->push_back(key); }, &order);
  EXPECT_EQ(order, (std::vector<u32>{9, 1, 2}));

  // Unsigned, 0xFFFFFFFD % 4 = 1. Read as signed it would be -3, whose remainder is -3, an index
  // in front of the bucket array.
  HashTab_Insert(t, 0xFFFFFFFDu, Value(3));  // the bucket of a key above 2^31 is taken unsigned
  EXPECT_EQ(Raw(HashTab_Find(t, 0xFFFFFFFDu)), 3u);
  HashTab_Delete(t);
}

TEST_F(HashTest, HashTabCallMayRemoveTheEntryItWasGiven) {
  const u32 before = HeapUsed();
  HashTab* t = HashTab_New(3);
  ASSERT_NE(t, nullptr);
  // Values start at 1 because a stored null would look the same as a missing key when Find returns
  // it.
  for (u32 key = 0; key < 10; ++key) HashTab_Insert(t, key, Value(key + 1));
  // Ten keys in 3 buckets give chains of 4, 3 and 3, so the callback removes entries that still
  // have successors. The walk must hold the next entry before it makes the call.
  HashTab_Call(t, [](HashTab* table, u32 key, void*, void*) { HashTab_Remove(table, key); }, nullptr);
  EXPECT_EQ(HashTab_NumEntries(t), 0u);
  for (u32 key = 0; key < 10; ++key) EXPECT_EQ(HashTab_Find(t, key), nullptr);
  HashTab_Delete(t);
  EXPECT_EQ(HeapUsed(), before);
}

TEST_F(HashTest, HashTabWithoutMemory) {
  // The argument counts allocations from here: 1 makes the next one fail. The failure strikes
  // once, so the table created below gets its memory.
  Mem_FailAllocation(1);
  EXPECT_EQ(HashTab_New(97), nullptr);

  HashTab* t = HashTab_New(0);  // no buckets asked: still usable
  ASSERT_NE(t, nullptr);
  HashTab_Insert(t, 1, Value(1));
  Mem_FailAllocation(1);
  // Insert reports nothing when it gets no memory; the unchanged count and the failed lookup are
  // the evidence that the table stayed intact.
  HashTab_Insert(t, 2, Value(2));
  EXPECT_EQ(HashTab_NumEntries(t), 1u);
  EXPECT_EQ(HashTab_Find(t, 2), nullptr);
  HashTab_Flush(t);
  EXPECT_EQ(HashTab_Find(t, 1), nullptr);
  HashTab_Delete(t);
}

// ---- HashFixed ----

TEST_F(HashTest, HashFixedWithDuplicatesFindsTheNewestFirst) {
  HashFixed* t = HashFixed_New(5, 8);
  ASSERT_NE(t, nullptr);
  // Must come before the second insert of key 7, which would otherwise replace the first value
  // instead of adding an entry.
  HashFixed_DuplicatesEnable(t);
  HashFixed_Insert(t, 7, Value(1));
  HashFixed_Insert(t, 12, Value(3));  // same bucket, other key
  HashFixed_Insert(t, 7, Value(2));
  EXPECT_EQ(HashFixed_NumEntries(t), 3u);
  EXPECT_EQ(Raw(HashFixed_Find(t, 7)), 2u);

  void* out[4] = {};
  ASSERT_EQ(HashFixed_FindAll(t, 7, out, 4), 2u);
  EXPECT_EQ(Raw(out[0]), 2u);
  EXPECT_EQ(Raw(out[1]), 1u);
  // Two entries match but there is room for one: the result counts what was written to the array,
  // not all matches.
  EXPECT_EQ(HashFixed_FindAll(t, 7, out, 1), 1u);

  // RemoveSpecific takes the matching entry, even when it is not the newest.
  EXPECT_EQ(HashFixed_RemoveSpecific(t, 7, Value(1)), 1);
  // Key 7 is still present with value 2, so the 0 shows that key and value must both match.
  EXPECT_EQ(HashFixed_RemoveSpecific(t, 7, Value(1)), 0);
  void* removed = nullptr;
  EXPECT_EQ(HashFixed_Remove1(t, 7, &removed), 1);
  EXPECT_EQ(Raw(removed), 2u);
  EXPECT_EQ(HashFixed_Remove(t, 7), 0);
  EXPECT_EQ(Raw(HashFixed_Find(t, 12)), 3u);
  HashFixed_Delete(t);
}

TEST_F(HashTest, HashFixedDropsInsertsWhenEveryNodeIsInUse) {
  HashFixed* t = HashFixed_New(4, 2);
  ASSERT_NE(t, nullptr);
  HashFixed_Insert(t, 1, Value(1));
  HashFixed_Insert(t, 2, Value(2));
  // Both nodes are taken, so this insert is dropped without a report and the two earlier entries
  // stay.
  HashFixed_Insert(t, 3, Value(3));
  EXPECT_EQ(HashFixed_NumEntries(t), 2u);
  EXPECT_EQ(HashFixed_Find(t, 3), nullptr);
  HashFixed_Insert(t, 2, Value(20));  // a replacement needs no node
  EXPECT_EQ(Raw(HashFixed_Find(t, 2)), 20u);

  // Removal returns the node to the pool, which is what lets key 3 in on the next attempt.
  EXPECT_EQ(HashFixed_Remove(t, 1), 1);
  HashFixed_Insert(t, 3, Value(3));
  EXPECT_EQ(Raw(HashFixed_Find(t, 3)), 3u);

  // Flush gives every node back: the pool holds two entries again.
  HashFixed_Flush(t);
  EXPECT_EQ(HashFixed_NumEntries(t), 0u);
  HashFixed_Insert(t, 8, Value(8));
  HashFixed_Insert(t, 9, Value(9));
  EXPECT_EQ(HashFixed_NumEntries(t), 2u);
  HashFixed_Call(t, [](HashFixed* table, u32 key, void*, void*) { HashFixed_Remove(table, key); }, nullptr);
  EXPECT_EQ(HashFixed_NumEntries(t), 0u);
  EXPECT_EQ(t->pool->used, 0u);
  HashFixed_Delete(t);
}

TEST_F(HashTest, HashFixedNewFailingAtAnyOfItsFourAllocationsLeaksNothing) {
  const u32 before = HeapUsed();
  // Fails the first, second, third and fourth allocation in turn. Each time, whatever was obtained
  // earlier must be released, so heap use has to return to its starting figure.
  for (u32 failing = 1; failing <= 4; ++failing) {
    Mem_FailAllocation(failing);
    EXPECT_EQ(HashFixed_New(10, 20), nullptr) << "allocation " << failing;
    EXPECT_EQ(HeapUsed(), before) << "allocation " << failing;
  }
  Mem_FailAllocation(0);
  HashFixed* t = HashFixed_New(0, 0);  // no buckets or nodes asked: usable, drops inserts
  ASSERT_NE(t, nullptr);
  HashFixed_Insert(t, 1, Value(1));
  EXPECT_EQ(HashFixed_Find(t, 1), nullptr);
  HashFixed_Delete(t);
  EXPECT_EQ(HeapUsed(), before);
}

// ---- HashCompact ----

struct Element {
  // The table is told the element size but no key offset, so the key has to be the first field.
  be_u32 key;
  be_u32 payload;
};

// A hand-laid image of 4 buckets: bucket 0 {8, 4, 8}, bucket 1 {5},
// bucket 2 {2}, bucket 3 empty.
struct HandImage {
  HashCompact header;
  be_u32 starts[4];
  Element elements[5];
};

HandImage MakeHandImage() {
  // Zeroes whatever is not set below; the writer test compares the whole image byte by byte, so no
  // field may be left undefined.
  HandImage image{};
  image.header.numBuckets = 4;
  image.header.numElements = 5;
  image.header.bucketOffset = offsetof(HandImage, starts);
  image.header.elementOffset = offsetof(HandImage, elements);
  image.header.elementSize = sizeof(Element);
  // Bucket b runs from starts[b] up to the next start, and the last bucket up to numElements.
  // Bucket 0 is thus elements 0 to 2, and bucket 3 runs from 5 to 5, which is empty.
  const u32 starts[4] = {0, 3, 4, 5};
  for (int b = 0; b < 4; ++b) image.starts[b] = starts[b];
  const std::pair<u32, u32> elements[5] = {{8, 80}, {4, 40}, {8, 81}, {5, 50}, {2, 20}};
  for (int i = 0; i < 5; ++i) image.elements[i] = {elements[i].first, elements[i].second};
  return image;
}

// Reading through be_u32 turns the stored big-endian value into a native one. The element must not
// be null.
u32 PayloadOf(const void* element) { return static_cast<const Element*>(element)->payload; }

TEST_F(HashTest, HashCompactFindsWithinTheKeysBucketOnly) {
  HandImage image = MakeHandImage();
  const auto* h = &image.header;
  ASSERT_TRUE(HashCompact_IsValid(h, sizeof image));
  EXPECT_EQ(HashCompact_Sizeof(h), sizeof image);
  EXPECT_EQ(HashCompact_Size(h), 4u);
  EXPECT_EQ(HashCompact_NumElements(h), 5u);
  EXPECT_EQ(HashCompact_Element(h, 3), &image.elements[3]);

  EXPECT_EQ(PayloadOf(HashCompact_Find(h, 8)), 80u);  // the first of two
  EXPECT_EQ(PayloadOf(HashCompact_Find(h, 4)), 40u);
  EXPECT_EQ(PayloadOf(HashCompact_Find(h, 5)), 50u);
  EXPECT_EQ(PayloadOf(HashCompact_Find(h, 2)), 20u);  // the last non-empty bucket
  EXPECT_EQ(HashCompact_Find(h, 3), nullptr);         // the empty last bucket
  EXPECT_EQ(HashCompact_Find(h, 7), nullptr);
  EXPECT_EQ(HashCompact_Find(h, 12), nullptr);        // bucket 0, absent

  void* out[4];
  u32 indices[4];
  ASSERT_EQ(HashCompact_FindAll(h, 8, 4, out, indices), 2);
  EXPECT_EQ(PayloadOf(out[0]), 80u);
  EXPECT_EQ(PayloadOf(out[1]), 81u);
  EXPECT_EQ(indices[0], 0u);
  // Indices count through the whole element array, not through the matches: key 4 sits at index 1
  // between the two entries of key 8.
  EXPECT_EQ(indices[1], 2u);
  EXPECT_EQ(HashCompact_FindAll(h, 8, 1, out, nullptr), 1);
  EXPECT_EQ(HashCompact_FindAll(h, 3, 4, out, nullptr), 0);
}

TEST_F(HashTest, HashCompactWithoutBucketsFindsNothing) {
  alignas(4) u8 buffer[64];
  const Element elements[2] = {{1, 10}, {2, 20}};
  const u32 size = HashCompact_Write(buffer, sizeof buffer, 0, elements, 2, sizeof(Element));
  ASSERT_EQ(size, 32u + 2 * sizeof(Element));
  const auto* h = reinterpret_cast<const HashCompact*>(buffer);
  ASSERT_TRUE(HashCompact_IsValid(h, size));
  EXPECT_EQ(HashCompact_Size(h), 0u);
  // With no buckets there is nothing to take the key modulo, so the lookup has to give up before
  // dividing by zero.
  EXPECT_EQ(HashCompact_Find(h, 1), nullptr);
  void* out[2];
  EXPECT_EQ(HashCompact_FindAll(h, 2, 2, out, nullptr), 0);
  EXPECT_EQ(PayloadOf(HashCompact_Element(h, 1)), 20u);
}

TEST_F(HashTest, HashCompactWriterLaysOutTheImageByBucket) {
  const HandImage expected = MakeHandImage();
  // Input order mixes the buckets; each bucket keeps its relative order.
  const Element elements[5] = {{5, 50}, {8, 80}, {2, 20}, {4, 40}, {8, 81}};
  alignas(4) u8 buffer[sizeof(HandImage)];
  // One byte too few makes the writer return 0 instead of a size.
  ASSERT_EQ(HashCompact_Write(buffer, sizeof buffer - 1, 4, elements, 5, sizeof(Element)), 0u);
  ASSERT_EQ(HashCompact_Write(buffer, sizeof buffer, 4, elements, 5, sizeof(Element)), sizeof(HandImage));
  EXPECT_EQ(std::memcmp(buffer, &expected, sizeof buffer), 0);
}

TEST_F(HashTest, HashCompactValidationRefusesImagesThatReachOutsideTheBuffer) {
  struct Case {
    const char* what;
    void (*corrupt)(HandImage&);
    u32 sizeCut;  // bytes taken off the buffer size
    bool valid;
  };
  // Each case spoils one aspect of a good 88-byte image: 32 of header, 16 of starts, 40 of
  // elements. Elements at 60 would end at 100, and six of them at 96. The huge bucket count is
  // chosen for overflow: 0x40000001 * 4 wraps to 4 in 32 bits and would seem to fit.
  const Case cases[] = {
      {"intact", [](HandImage&) {}, 0, true},
      {"no elements, no buckets", [](HandImage& i) { i.header.numBuckets = 0, i.header.numElements = 0; }, 0, true},
      {"truncated", [](HandImage&) {}, 1, false},
      {"header only", [](HandImage&) {}, sizeof(HandImage) - 31, false},
      {"bucket table past the end", [](HandImage& i) { i.header.bucketOffset = sizeof(HandImage) - 8; }, 0, false},
      {"misaligned bucket table", [](HandImage& i) { i.header.bucketOffset = 34; }, 0, false},
      {"elements past the end", [](HandImage& i) { i.header.elementOffset = 60; }, 0, false},
      {"element count too large", [](HandImage& i) { i.header.numElements = 6; }, 0, false},
      {"huge element size", [](HandImage& i) { i.header.elementSize = 0x40000000; }, 0, false},
      {"element smaller than a key", [](HandImage& i) { i.header.elementSize = 2; }, 0, false},
      {"bucket starts decrease", [](HandImage& i) { i.starts[2] = 2; }, 0, false},
      {"bucket start past N", [](HandImage& i) { i.starts[3] = 6; }, 0, false},
      {"huge bucket count", [](HandImage& i) { i.header.numBuckets = 0x40000001; }, 0, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, since the corruption is applied in place.
    HandImage image = MakeHandImage();
    c.corrupt(image);
    EXPECT_EQ(HashCompact_IsValid(&image, sizeof image - c.sizeCut), c.valid) << c.what;
  }
  alignas(4) u8 shifted[sizeof(HandImage) + 4];
  const HandImage image = MakeHandImage();
  // The copied bytes are intact; an address 2 past a 4-byte boundary is the sole reason for
  // refusal.
  std::memcpy(shifted + 2, &image, sizeof image);
  EXPECT_FALSE(HashCompact_IsValid(shifted + 2, sizeof image)) << "misaligned image";
  EXPECT_FALSE(HashCompact_IsValid(nullptr, 64));
}

}  // namespace
