// Component parameters: decoding instance items into a parameter block by a
// schema, and the check every run of items passes before it is read.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "entity/componentparams.h"
#include "tests/entity/entitytest.h"
#include "tools/discwriter/componentdatawriter.h"

namespace {

using discwriter::ComponentDataWriter;
using entitytest::ArenaCopy;
using entitytest::Id;

// A block of words with a guard behind it.
struct Block {
  // Twelve words make 48 bytes, so a write that runs past the block lands in the guard at offset
  // 48.
  be_u32 words[12];
  be_u32 guard;

  // Reads the word in host order first and then takes its bits as a float, without converting the
  // number.
  float F(int i) const { return std::bit_cast<float>(words[i].get()); }
};

// The bytes are copied to the arena because the vector ends with this function, while decoded
// lists and tables keep pointing into the run. The run is checked here because decoding expects
// one that passed.
const ComponentHeader* ItemRun(const ComponentDataWriter& w) {
  const std::vector<u8> bytes = w.Bytes();
  const auto* run = reinterpret_cast<const ComponentHeader*>(ArenaCopy(bytes));
  EXPECT_TRUE(ComponentHeader_CheckRun(run, static_cast<u32>(bytes.size()), "test"));
  return run;
}

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }

  // Decodes one item of the field into the block by a one-entry schema.
  static void Decode(Block* block, const ComponentStructDescEntry& e, const ComponentDataWriter& w) {
    Component_InitStruct(block, ItemRun(w), 1, &e, 0, 0, 1);
  }
};

// The word starts as 3. Mask 4 with value 1 gives 7, and mask 2 with value 0 gives 1. Value 5
// under mask 2 gives 3: a value that is not zero sets the mask's bits, not its own.
TEST_F(ParamsTest, FlagsSetAndClearTheirMaskOnly) {
  struct Case {
    u32 mask;
    u32 value;
    u32 expected;
  } cases[] = {{4, 0, 0x3}, {4, 1, 0x7}, {2, 0, 0x1}, {2, 5, 0x3}};
  for (const Case& c : cases) {
    Block b{};
    b.words[1] = 0x3;
    ComponentDataWriter w;
    w.Word("f", c.value);
    Decode(&b, ComponentField("f", FieldFlag, 4, c.mask), w);
    EXPECT_EQ(b.words[1].get(), c.expected) << c.mask << " " << c.value;
  }
}

TEST_F(ParamsTest, ColoursAnglesAndVectorsAreConverted) {
  {
    Block b{};
    // The marker in the fourth word must be overwritten by the field with alpha and left alone by
    // the one without.
    b.words[3] = 0xDEADBEEF;
    ComponentDataWriter w;
    // The lowest byte becomes the first float and the highest the fourth: 0xFF in bits 16 to 23
    // gives 1.0 in the third, and 0x80 gives 128 / 255 as alpha.
    w.Word("c", 0x80FF0000);
    Decode(&b, ComponentField("c", FieldColorRGBA, 0), w);
    EXPECT_EQ(b.F(0), 0.0f);
    EXPECT_EQ(b.F(1), 0.0f);
    EXPECT_EQ(b.F(2), 1.0f);
    EXPECT_FLOAT_EQ(b.F(3), 128.0f / 255.0f);
    b.words[3] = 0xDEADBEEF;
    Decode(&b, ComponentField("c", FieldColorRGB, 0), w);
    EXPECT_EQ(b.F(2), 1.0f);
    EXPECT_EQ(b.words[3].get(), 0xDEADBEEFu);  // nothing past the three floats
  }
  {
    ComponentDataWriter w;
    w.Float("a", 180.0f);
    Block b{};
    Decode(&b, ComponentField("a", FieldAngle, 0), w);
    EXPECT_NEAR(b.F(0), 3.14159265f, 1e-6f);
    // The same 180 degrees give pi as an angle, cos 180 = -1 as a cosine and cos 90 = 0 as the
    // cosine of the half angle.
    Decode(&b, ComponentField("a", FieldCosAngle, 0), w);
    EXPECT_NEAR(b.F(0), -1.0f, 1e-6f);
    Decode(&b, ComponentField("a", FieldCosHalfAngle, 0), w);
    EXPECT_NEAR(b.F(0), 0.0f, 1e-6f);
  }
  {
    ComponentDataWriter w;
    w.Vector("v", 1, 2, 3);
    w.Word("k", 7);  // a kind above 16 takes the word as it is
    Block b{};
    const ComponentStructDescEntry schema[] = {ComponentField("v", FieldVector, 4),
                                               ComponentField("k", static_cast<ComponentFieldKind>(40), 0)};
    Component_InitStruct(&b, ItemRun(w), 2, schema, 0, 0, 1);
    EXPECT_EQ(b.words[0].get(), 7u);
    EXPECT_EQ(b.F(1), 1.0f);
    EXPECT_EQ(b.F(3), 3.0f);
  }
}

TEST_F(ParamsTest, FieldsWriteExactlyTheirSize) {
  Block b{};
  b.guard = 0x11111111;
  ComponentDataWriter w;
  w.Floats("box", {1, 2, 3, 4, 5, 6});
  // Offset 24 plus six floats of 4 bytes ends at 48, exactly where the guard begins.
  Decode(&b, ComponentField("box", FieldBoundBox, 24), w);  // the last 24 bytes of the block
  EXPECT_EQ(b.F(6), 1.0f);
  EXPECT_EQ(b.F(11), 6.0f);
  EXPECT_EQ(b.guard.get(), 0x11111111u);

  // A text is cut to its room, terminator included.
  ComponentDataWriter text;
  text.String("s", "a text far longer than its room");
  // Offset 40 with a room of 8 also ends at the guard: seven characters, the last a space, and the
  // terminator.
  Decode(&b, ComponentField("s", FieldString, 40, 0, nullptr, 8), text);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b.words[10]), "a text ");
  EXPECT_EQ(b.guard.get(), 0x11111111u);
}

// A list or table field stores a reference into the item's data, so the run must outlive the
// block. A converted list stores what its function returns instead, here 3 * 100 = 300.
TEST_F(ParamsTest, ListsPointIntoTheDataAndConvertedListsBecomeAWord) {
  ComponentDataWriter w;
  w.List("l", {Id("x"), Id("y")});
  w.List("m", {1, 2, 3});
  w.Table("t", 2, 8, {10, 11, 20, 21});
  const ComponentHeader* run = ItemRun(w);
  const ComponentStructDescEntry schema[] = {
      ComponentField("l", FieldList, 0),
      ComponentField("m", FieldConvertedList, 4, 0, [](const ComponentListHeader* list) { return list->count * 100; }),
      ComponentField("t", FieldTable, 8, 0, nullptr, 8),
  };
  Block b{};
  Component_InitStruct(&b, run, 3, schema, 0, 0, 1);
  const auto* list = reinterpret_cast<be_ref<ComponentListHeader>*>(&b.words[0])->get();
  ASSERT_EQ(list, reinterpret_cast<const ComponentListHeader*>(ComponentHeader_Data(run)));
  EXPECT_EQ(list->count.get(), 2u);
  EXPECT_EQ(list->Word(1), Id("y"));
  EXPECT_EQ(b.words[1].get(), 300u);
  const auto* table = reinterpret_cast<be_ref<ComponentListHeader>*>(&b.words[2])->get();
  ASSERT_NE(table, nullptr);
  // Words are numbered straight through the rows: with two words to a row, word 2 is the first of
  // the second row.
  EXPECT_EQ(table->Word(2), 20u);
}

TEST_F(ParamsTest, DecodingStopsAtTheNextComponentAndAtTheLastItem) {
  ComponentDataWriter w;
  w.Component("first", "counter");
  w.Word("p", 1);
  w.Word("q", 2);
  w.Component("second", "counter");
  w.Word("p", 3);
  const ComponentHeader* run = ItemRun(w);
  const ComponentStructDescEntry schema[] = {ComponentField("p", FieldWord, 0), ComponentField("q", FieldWord, 4)};
  Block b{};
  // Decoding starts after the component item. It ends at the item named second, so p stays 1 and
  // does not become 3.
  Component_InitStruct(&b, ComponentHeader_Next(run), 2, schema, 0, 0, 1);
  EXPECT_EQ(b.words[0].get(), 1u);
  EXPECT_EQ(b.words[1].get(), 2u);

  // The flagged item is decoded; what its next offset points at is not.
  ComponentDataWriter last;
  last.Word("p", 5);
  last.Word("q", 6);
  std::vector<u8> bytes = last.Bytes();
  auto* first = reinterpret_cast<ComponentHeader*>(bytes.data());
  // Flagging the first of two items as last hides the second, although its bytes are still there:
  // q stays 0.
  first->flags = COMPONENTHEADER_FLAG_LAST;
  Block c{};
  Component_InitStruct(&c, reinterpret_cast<const ComponentHeader*>(ArenaCopy(bytes)), 2, schema, 0, 0, 1);
  EXPECT_EQ(c.words[0].get(), 5u);
  EXPECT_EQ(c.words[1].get(), 0u);

  // A last item whose next offset is 0 (the format allows it: nothing
  // follows) is valid and decoded: its data runs to the end of the run.
  ComponentDataWriter open;
  open.Component("c", "counter");
  open.Word("p", 7);
  open.Vector("v", 1, 2, 3);
  bytes = open.Bytes();
  // The vector item is the last 20 bytes: an 8-byte header and three floats.
  auto* lastItem = reinterpret_cast<ComponentHeader*>(bytes.data() + bytes.size() - 20);
  ASSERT_EQ(lastItem->flags, COMPONENTHEADER_FLAG_LAST);
  lastItem->next = 0;
  const auto* openRun = reinterpret_cast<const ComponentHeader*>(ArenaCopy(bytes));
  ASSERT_TRUE(ComponentHeader_CheckRun(openRun, static_cast<u32>(bytes.size()), "open"));
  const ComponentStructDescEntry withVector[] = {ComponentField("p", FieldWord, 0),
                                                 ComponentField("v", FieldVector, 4)};
  Block e{};
  Component_InitStruct(&e, ComponentHeader_Next(openRun), 2, withVector, 0, 0, 1);
  EXPECT_EQ(e.words[0].get(), 7u);
  EXPECT_EQ(e.F(1), 1.0f);
  EXPECT_EQ(e.F(3), 3.0f);

  // No items, or a component item first: the block is unchanged.
  Block d{};
  d.words[0] = 9;
  Component_InitStruct(&d, nullptr, 2, schema, 0, 0, 1);
  Component_InitStruct(&d, run, 2, schema, 0, 0, 1);
  EXPECT_EQ(d.words[0].get(), 9u);
}

// An item that does not fit its field leaves the field untouched and does not end the decoding, so
// the valid word behind the bad ones still arrives.
TEST_F(ParamsTest, ItemsTooShortForTheirFieldAndUnknownNamesAreSkipped) {
  ComponentDataWriter w;
  w.Word("v", 1);                                     // a vector needs 12 bytes
  w.Raw(Id("l"), 1, std::vector<u8>{0, 0, 0, 9, 0, 0, 0, 1}.data(), 8);  // 9 items claimed, 1 held
  w.Raw(Id("s"), 1, "abcd", 4);                       // no terminator
  w.Word("unknown", 1);
  w.Word("k", 4);
  const ComponentStructDescEntry schema[] = {
      ComponentField("v", FieldVector, 0), ComponentField("l", FieldList, 12),
      ComponentField("s", FieldString, 16, 0, nullptr, 8), ComponentField("k", FieldWord, 24)};
  Block b{};
  Component_InitStruct(&b, ItemRun(w), 4, schema, 0, 0, 1);
  // These six words cover the vector at 0, the list at 12 and the text at 16; the next word, at
  // offset 24, is k.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.words[i].get(), 0u) << i;
  EXPECT_EQ(b.words[6].get(), 4u);
}

TEST_F(ParamsTest, RunsThatBreakTheFormatAreRefused) {
  ComponentDataWriter good;
  good.Component("c", "counter");
  good.Word("p", 1);
  const std::vector<u8> bytes = good.Bytes();
  // Changes one byte in a copy. Both items are 12 bytes long, with the low byte of the flags at
  // offset 5 and that of the next offset at 7; 12 + 5 is thus the flags of the second item. A next
  // offset of 8 covers the header alone and leaves no room for the type word.
  auto patched = [&](size_t at, u8 value) {
    std::vector<u8> b = bytes;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    u32 size;
  } cases[] = {
      {"next offset 0 without the last flag", patched(7, 0), static_cast<u32>(bytes.size())},
      {"next offset not a multiple of 4", patched(7, 13), static_cast<u32>(bytes.size())},
      {"next offset past the data", patched(7, 200), static_cast<u32>(bytes.size())},
      {"no item flagged last", patched(12 + 5, 0), static_cast<u32>(bytes.size())},
      {"cut inside an item", bytes, static_cast<u32>(bytes.size() - 2)},
      {"a component item without its type", patched(7, 8), static_cast<u32>(bytes.size())},
      {"empty", bytes, 0},
  };
  // The unchanged bytes must pass, which shows that each refusal below comes from the one byte or
  // size that was altered.
  EXPECT_TRUE(ComponentHeader_CheckRun(ArenaCopy(bytes), static_cast<u32>(bytes.size()), "good"));
  for (const Case& c : cases) {
    EXPECT_FALSE(ComponentHeader_CheckRun(ArenaCopy(c.bytes), c.size, c.what)) << c.what;
  }
  EXPECT_FALSE(ComponentHeader_CheckRun(ArenaCopy(bytes) + 2, static_cast<u32>(bytes.size()), "misaligned"));
}

}  // namespace
