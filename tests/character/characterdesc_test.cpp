// The "character" and "characterpalette" descriptors read from text: names
// per level of detail, skins, damage rows and palette sections, with the
// rows past what a record holds ignored.
#include "character/characterdesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"

namespace {

// Feeds descriptor text, or a record filled in by hand, through the descriptor code and compares
// the resulting fields with expected values. Names end up in the records as CRC-32 ids, so
// expectations are built by hashing the same strings with Id. Text goes through AddXML and then
// Fixup before a record is looked up, while the binary case calls CharacterDesc_Fixup directly.
// Limits are checked from both sides: what fits is kept, and what does not is dropped or cut to
// size.
u32 Id(const std::string& text) { return Halvoran::Crc32(text.c_str()).Value(); }

class CharacterDescTest : public testing::Test {
 protected:
  // The heaps must exist before the manager is created on them, and the descriptor types must be
  // registered before any text is parsed.
  void SetUp() override {
    Mem_InitCoreHeaps();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(CharacterDesc_Register());
  }
  void TearDown() override { DescMgr::Destroy(); }

  static const CharacterDesc* Character(const std::string& rows) {
    const std::string text = "<descriptors>\n" + rows + "</descriptors>\n";
    // This is EXPECT rather than ASSERT because googletest's fatal checks need a function
    // returning void. Callers therefore check the returned pointer for null themselves.
    EXPECT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "char.ddf"), 1);
    DescMgr::Fixup();
    return static_cast<const CharacterDesc*>(
        DescMgr::FindID(static_cast<int>(Id("hero")), static_cast<int>(kCharacterDescTypeId)));
  }
};

TEST_F(CharacterDescTest, TheOpeningRowNamesEveryLevel) {
  const CharacterDesc* desc = Character(
      "<character name=\"Hero\" uselod=\"true\" mesh=\"hero_mesh\" limbs=\"hero_limbs\" skeleton=\"hero_bones\"\n"
      "           collision=\"hero\" gender=\"male\" defaultanimtable=\"hero_table\">\n"
      "  <skin name=\"hero_red\" group=\"2\" billboard=\"hero_flat\"/>\n"
      "  <skeleton offset=\"0.25\"/>\n"
      "  <damage character=\"hero_hurt\"/>\n"
      "  <ragdoll name=\"hero_rag\"/>\n"
      "</character>\n");
  ASSERT_NE(desc, nullptr);
  // The row says "Hero", yet the record is found under the id of "hero" and stores the lower-case
  // name.
  EXPECT_STREQ(desc->name, "hero");
  EXPECT_EQ(desc->uselod, 1);
  for (int level = 0; level < CHARACTER_NUM_LODS; ++level) {
    // Each level's id is the hash of the base name with its suffix, for example "hero_mesh_lod0",
    // and not the hash of the base name with a number added.
    const std::string lod = "_lod" + std::to_string(level);
    EXPECT_EQ(desc->mesh[level], Id("hero_mesh" + lod)) << level;
    EXPECT_EQ(desc->limbs[level], Id("hero_limbs" + lod)) << level;
    EXPECT_EQ(desc->skeleton[level], Id("hero_bones" + lod)) << level;
  }
  // The text gives no scale, so this is the default.
  EXPECT_EQ(desc->scale, 1.0f);
  EXPECT_EQ(desc->numSkins, 1u);
  EXPECT_EQ(desc->skinName[0], Id("hero_red"));
  EXPECT_EQ(desc->skinGroup[0], 2);
  EXPECT_EQ(desc->skinBillboard[0], Id("hero_flat"));
  EXPECT_EQ(desc->offset, 0.25f);
  EXPECT_EQ(desc->collision, Id("hero"));
  EXPECT_EQ(desc->gender, Id("male"));
  EXPECT_EQ(desc->numDamage, 1u);
  EXPECT_EQ(desc->damage[0], Id("hero_hurt"));
  EXPECT_EQ(desc->ragdoll, Id("hero_rag"));
  EXPECT_EQ(desc->defaultAnimTable, Id("hero_table"));
}

TEST_F(CharacterDescTest, WithoutLevelsOfDetailOnlyLevelZeroIsNamed) {
  const CharacterDesc* desc =
      Character("<character name=\"hero\" mesh=\"m\" skeleton=\"s\" gender=\"0\" defaultanimtable=\"0\"/>\n");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->mesh[0], Id("m_lod0"));
  EXPECT_EQ(desc->skeleton[0], Id("s_lod0"));
  EXPECT_EQ(desc->limbs[0], 0u);  // no limbs named
  for (int level = 1; level < CHARACTER_NUM_LODS; ++level) {
    EXPECT_EQ(desc->mesh[level], 0u);
    EXPECT_EQ(desc->skeleton[level], 0u);
  }
  // A "0" is taken as the number zero and not hashed as a string. For the animation table it turns
  // into a marker value instead, so a table explicitly given as 0 stays distinct from a plain zero
  // field.
  EXPECT_EQ(desc->gender, 0u);
  EXPECT_EQ(desc->defaultAnimTable, CHARACTERDESC_ZERO_ANIMTABLE);
}

TEST_F(CharacterDescTest, RowsPastTheRecordsRoomAreIgnored) {
  std::string rows = "<character name=\"hero\" mesh=\"m\" skeleton=\"s\">\n";
  // The 25 rows are more than a record holds, and their groups cycle through 0 to 4, so these rows
  // can only be dropped for lack of room.
  for (int i = 0; i < 25; ++i) rows += "  <skin name=\"skin" + std::to_string(i) + "\" group=\"" + std::to_string(i % 5) + "\"/>\n";
  rows += "  <skin name=\"badgroup\" group=\"5\"/>\n";
  for (int i = 0; i < 4; ++i) rows += "  <damage character=\"hurt" + std::to_string(i) + "\"/>\n";
  rows += "</character>\n";
  testing::internal::CaptureStderr();
  const CharacterDesc* desc = Character(rows);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->numSkins, static_cast<u32>(CHARACTERDESC_MAX_SKINS));
  EXPECT_EQ(desc->skinName[20], Id("skin20"));
  EXPECT_EQ(desc->numDamage, static_cast<u32>(CHARACTERDESC_MAX_DAMAGE));
  // Rows are kept in the order written: hurt0 and hurt1 fill the two places, hurt2 and hurt3 are
  // dropped.
  EXPECT_EQ(desc->damage[1], Id("hurt1"));
  EXPECT_NE(log.find("skin row ignored"), std::string::npos) << log;
  EXPECT_NE(log.find("damage rows past 2 ignored"), std::string::npos) << log;
}

TEST_F(CharacterDescTest, ABinaryRecordIsHeldToItsArraysAndSlots) {
  CharacterDesc desc;
  CharacterDesc_Init(&desc);
  // Both counts are larger than their arrays, as a damaged record's might be. The fixup has to
  // limit them before it walks the arrays.
  desc.numSkins = 1000;
  desc.numDamage = 7;
  for (int i = 0; i < CHARACTERDESC_MAX_SKINS; ++i) {
    desc.skinName[i] = static_cast<u32>(i + 1);
    desc.skinGroup[i] = i % 2 == 0 ? 1 : 9;  // every other one names no slot
  }
  testing::internal::CaptureStderr();
  CharacterDesc_Fixup(&desc);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(desc.numSkins, 11u);
  // Skins without a valid group are removed and the rest move up. Names are index + 1, so the skin
  // from index 2, named 3, lands at index 1; the even indices 0 to 20 make the 11 that remain.
  EXPECT_EQ(desc.skinName[1], 3u);
  EXPECT_EQ(desc.numDamage, static_cast<u32>(CHARACTERDESC_MAX_DAMAGE));
  // A second fixup must change nothing. The comparison covers the whole record, including the
  // places past the new count.
  const CharacterDesc once = desc;
  CharacterDesc_Fixup(&desc);
  EXPECT_EQ(std::memcmp(&once, &desc, sizeof desc), 0);
}

TEST_F(CharacterDescTest, PaletteSectionsStayInsideThePalette) {
  const std::string text =
      "<descriptors>\n<characterpalette name=\"defaultpalettesection\">\n"
      "  <palsection name=\"a\" first=\"16\" num=\"8\"/>\n"
      "  <palsection name=\"b\" first=\"250\"/>\n"
      "  <palsection name=\"c\" first=\"200\" num=\"200\"/>\n"
      "</characterpalette>\n</descriptors>\n";
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "pal.ddf"), 1);
  DescMgr::Fixup();
  const auto* palette = static_cast<const CharacterPaletteDesc*>(DescMgr::FindID(
      static_cast<int>(Id("defaultpalettesection")), static_cast<int>(kCharacterPaletteDescTypeId)));
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->count, 3u);
  const struct {
    u32 name;
    s32 first, num;
  } want[] = {{Id("a"), 16, 8}, {Id("b"), 250, 6}, {Id("c"), 200, 56}};
  // A section that would run off the end is cut at 256 entries: "b" has no length and gets 256 -
  // 250 = 6, and "c" asks for 200 from entry 200 but gets 56. "a" fits and is unchanged.
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(palette->sections[i].name, want[i].name) << i;
    EXPECT_EQ(palette->sections[i].first, want[i].first) << i;
    EXPECT_EQ(palette->sections[i].num, want[i].num) << i;
  }
}

}  // namespace
