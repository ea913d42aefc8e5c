/*
 * Builds a small hashed array image in memory and checks the records that read it in place. An
 * image is a 32-byte header, a compact hash index and then the aligned data. SetUp sizes,
 * allocates and writes it; the tests wrap it with VarArray_NewROM, look elements up by position or
 * key, and check who frees it. The last test damages copies of the image to see validation refuse
 * them.
 */
#include "core/vararray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/snipheap.h"

namespace {

// The order checks rely on kKeyA falling into bucket 0 and kKeyB into bucket 1 when there are two
// buckets.
constexpr u32 kKeyA = 0x1000;
constexpr u32 kKeyB = 0x2001;

// Three elements over two buckets, data aligned to 16 bytes: "alpha" (A),
// "beta" (B), "gamma" (A again).
class VarArrayTest : public ::testing::Test {
 protected:
  // Each test has to give the image back, either through a record that owns it or with Mem_Free.
  void SetUp() override {
    Mem_InitCoreHeaps();
    layout.magic = VARARRAY_MAGIC;
    layout.type = 5;
    layout.conversionId = 0xC0DE;
    layout.kept = 0x77;
    // The alignment is a power of two: 1 << 4 is 16 bytes.
    layout.alignExp = 4;
    layout.buckets = 2;
    imageSize = VarArray_ImageSize(layout, items, 3);
    ASSERT_NE(imageSize, 0u);
    image = static_cast<u8*>(_Mem_AllocAlign(imageSize, ALIGN_16));
    ASSERT_EQ(VarArray_WriteImage(image, imageSize, layout, items, 3), imageSize);
  }

  // Building a std::string from a null pointer is undefined, so a failed lookup is turned into
  // readable text first.
  static std::string Text(void* data) { return data ? static_cast<const char*>(data) : "(null)"; }

  VarArrayImageLayout layout;
  // Each item is key, aux value, data and size in bytes; the sizes count the terminator, so Text
  // can read the data as a C string.
  const VarArrayImageItem items[3] = {
      {kKeyA, 1, "alpha", 6}, {kKeyB, 2, "beta", 5}, {kKeyA, 3, "gamma", 6}};
  u32 imageSize = 0;
  u8* image = nullptr;
};

TEST_F(VarArrayTest, RecordOverAnImageReadsItsHeaderAndElementsInPlace) {
  ASSERT_TRUE(VarArray_IsValidImage(image, imageSize));
  EXPECT_EQ(VarArray_ConvertionID(image), 0xC0DEu);
  // The 1 hands the image to the record, which shows as VARARRAY_FLAG_OWNS below.
  VarArray* a = VarArray_NewROM(image, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, 5);
  EXPECT_EQ(a->flags, VARARRAY_FLAG_ROM | VARARRAY_FLAG_OWNS | VARARRAY_FLAG_HASHED);
  EXPECT_EQ(VarArray_NumElements(a), 3);
  EXPECT_EQ(a->kept, 0x77u);
  EXPECT_EQ((a->data - image) % 16, 0);
  // The data may start only after the header and the hash index, with padding allowed for its
  // alignment.
  EXPECT_GE(a->data - image, 32 + static_cast<long>(HashCompact_Sizeof(a->entries)));

  // Element order is bucket order: bucket 0 holds both A elements, bucket 1 B.
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) {
    u32 key = 0, aux = 0;
    const std::string text = Text(VarArray_Element(a, i, &key, &aux));
    texts.push_back(text + ":" + std::to_string(aux));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"alpha:1", "gamma:3", "beta:2"}));
  EXPECT_EQ(VarArray_Element(a, 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(VarArray_Element(a, -1, nullptr, nullptr), nullptr);

  u32 aux = 0;
  EXPECT_EQ(Text(VarArray_Find(a, kKeyB, &aux)), "beta");
  EXPECT_EQ(aux, 2u);
  EXPECT_EQ(VarArray_Find(a, 0x3000, nullptr), nullptr);

  void* out[4];
  u32 indices[4];
  // The 4 is the room in both output arrays; the result is the number of matches found. The
  // indices are element positions, so "gamma" has 1.
  ASSERT_EQ(VarArray_FindAll(a, kKeyA, 4, out, indices), 2);
  EXPECT_EQ(Text(out[0]), "alpha");
  EXPECT_EQ(Text(out[1]), "gamma");
  EXPECT_EQ(indices[1], 1u);

  // The index is a cursor that the caller starts at 0. Each hit leaves it one past the element
  // found, 1 after "alpha", and a search that finds nothing more leaves it at the element count,
  // 3.
  int index = 0;
  EXPECT_EQ(Text(VarArray_FindNext(a, &index, kKeyA, &aux)), "alpha");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(Text(VarArray_FindNext(a, &index, kKeyA, &aux)), "gamma");
  EXPECT_EQ(aux, 3u);
  EXPECT_EQ(VarArray_FindNext(a, &index, kKeyA, &aux), nullptr);
  EXPECT_EQ(index, 3);

  VarArray_Delete(a);  // frees the owned image too
}

TEST_F(VarArrayTest, CallStopsAfterTheFirstCallbackThatReturnsZero) {
  VarArray* a = VarArray_NewROM(image, 0);
  ASSERT_NE(a, nullptr);
  struct Seen {
    std::vector<u32> keys;
    size_t stopAt;
  };
  // The lambda captures nothing, so that it can be passed as a plain callback; its state travels
  // through the user pointer.
  auto visit = [](void*, u32 key, u32, void* user) {
    auto* seen = static_cast<Seen*>(user);
    seen->keys.push_back(key);
    // The key is stored before the test, so the size is at least 1 here and a stopAt of 0 never
    // stops the walk.
    return seen->keys.size() == seen->stopAt ? 0 : 1;
  };
  Seen all{{}, 0};
  VarArray_Call(a, visit, &all);
  EXPECT_EQ(all.keys, (std::vector<u32>{kKeyA, kKeyA, kKeyB}));
  Seen first{{}, 1};
  VarArray_Call(a, visit, &first);
  EXPECT_EQ(first.keys, (std::vector<u32>{kKeyA}));
  VarArray_Delete(a);
  // The record was created with 0 and does not own the image, so deleting it leaves the image to
  // be freed here.
  Mem_Free(image);
}

TEST_F(VarArrayTest, OwnershipOfTheImageAndRunningOutOfMemory) {
  // This amount already includes the image allocated in SetUp, which is why the heap must end up
  // below it once the image is freed.
  const u32 before = Mem_GetHeap()->used;
  // Makes the next allocation fail, the one for the record. An unchanged heap then shows that
  // neither a partial record was left behind nor the image freed.
  Mem_FailAllocation(1);
  EXPECT_EQ(VarArray_NewROM(image, 1), nullptr);  // the image stays the caller's
  EXPECT_EQ(Mem_GetHeap()->used, before);

  VarArray* a = VarArray_NewROM(image, 1);
  ASSERT_NE(a, nullptr);
  // A flushed record has let go of its image but stays usable: it counts 0 elements and finds
  // nothing, and it must still be deleted.
  VarArray_Flush(a);
  EXPECT_EQ(VarArray_NumElements(a), 0);
  EXPECT_EQ(VarArray_Find(a, kKeyA, nullptr), nullptr);
  EXPECT_EQ(a->image, nullptr);
  VarArray_Delete(a);
  EXPECT_LT(Mem_GetHeap()->used, before);  // the image went with the record
}

TEST_F(VarArrayTest, ValidationRefusesImagesThatReachOutsideTheBuffer) {
  auto* header = reinterpret_cast<VarArrayHeader*>(image);
  auto* hash = reinterpret_cast<HashCompact*>(image + sizeof(VarArrayHeader));
  auto* firstEntry = static_cast<VarArrayEntry*>(HashCompact_Element(hash, 0));
  const u32 indexSize = header->indexSize;
  // The index size is measured from the image start, so it is also the offset at which the index
  // ends.
  EXPECT_EQ(indexSize, 32 + HashCompact_Sizeof(hash));

  // A stream file's index is read without its data area.
  EXPECT_TRUE(VarArray_IsValidIndex(image, indexSize));
  // The same bytes pass as an index but not as an image, because the element data lies beyond
  // them.
  EXPECT_FALSE(VarArray_IsValidImage(image, indexSize));
  EXPECT_FALSE(VarArray_IsValidIndex(image, indexSize - 1));
  EXPECT_FALSE(VarArray_IsValidImage(image, 31));

  struct Case {
    const char* what;
    u32 offset;  // of the be_u32 to change, from the image start
    u32 value;
  };
  const u32 entryOffset = static_cast<u32>(reinterpret_cast<u8*>(firstEntry) - image);
  // Each case breaks one bound: an offset equal to imageSize is the first byte outside, a count of
  // 4 exceeds the three entries, and a shift by 40 does not fit 32 bits. An entry of 8 bytes would
  // end before its data offset at byte 8, and 42 is not a multiple of 4.
  const Case cases[] = {
      {"data offset past the end", entryOffset + 8, imageSize},
      {"count above the entries", 8, 4},
      {"alignment exponent 40", 12, 40},
      {"entries of 8 bytes", 32 + 16, 8},
      {"misaligned entries", 32 + 12, 32 + 8 + 2},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage of one from hiding the effect of the next.
    std::vector<u8> copy(image, image + imageSize);
    // Writing through be_u32 stores the value in the image's big-endian order whatever the host's.
    auto* word = reinterpret_cast<be_u32*>(copy.data() + c.offset);
    // The copy must be valid before the change, or the refusal below would prove nothing about the
    // changed word.
    ASSERT_TRUE(VarArray_IsValidImage(copy.data(), imageSize));
    *word = c.value;
    EXPECT_FALSE(VarArray_IsValidImage(copy.data(), imageSize)) << c.what;
  }
  Mem_Free(image);
}

}  // namespace
