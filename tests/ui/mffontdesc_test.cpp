// The "font" descriptor: its rows, and the fix-up that turns texel
// rectangles into texture coordinates.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "core/xmlparse.h"
#include "render/core/texrom.h"
#include "ui/mffontdesc.h"

namespace {

// Feeds small XML texts through the descriptor parser and checks the record it fills, then the
// fix-up and the font sets built on it. Parsing leaves glyph rectangles in texels and the texture
// as an id only. The fix-up needs a loaded texture, whose width and height scale the rectangles,
// and a font set can be made only from a font that has been through it. The tests therefore keep
// the order parse, fix-up, font set, and free each set and texture themselves.
std::unique_ptr<MFFontDesc> Parse(const std::string& text, int* nameId = nullptr) {
  auto font = std::make_unique<MFFontDesc>();
  XML xml;
  XML_Init(&xml, 1.0f, text.c_str(), static_cast<int>(text.size()));
  XML_GetRow(&xml, nullptr);  // the opening row, as the descriptor manager reads it
  const int id = MFFontDesc_ParseXML(&xml, font.get());
  if (nameId != nullptr) *nameId = id;
  return font;
}

TEST(MFFontDescTest, ReadsTheGlyphRowsAndConvertsThemOnce) {
  int id = 0;
  auto font = Parse(
      "<font name=\"Font_Ingame\" texture=\"Font_Tex\">\n"
      "  <char id=\"65\" st=\"0 15 0 31\"/>\n"
      "  <unknown><x/></unknown>\n"
      "  <char id=\"0x8041\" st=\"16 31 32 63\"/>\n"
      "</font>\n",
      &id);
  // The name is stored in lower case and the returned id is the hash of that form, so
  // "Font_Ingame" is found as "font_ingame".
  EXPECT_STREQ(font->name, "font_ingame");
  EXPECT_EQ(static_cast<u32>(id), Halvoran::Crc32("font_ingame").Value());
  EXPECT_EQ(font->textureId.get(), Halvoran::Crc32("font_tex").Value());
  // Ids are read in decimal or in hex with 0x. The unknown row and its child take no slot, so
  // 0x8041 follows 65 directly, and the slot after the last glyph keeps code 0.
  EXPECT_EQ(font->glyphs[0].code.get(), 65u);
  EXPECT_EQ(font->glyphs[1].code.get(), 0x8041u);
  EXPECT_EQ(font->glyphs[2].code.get(), 0u);
  EXPECT_EQ(font->glyphs[0].s1.get(), 15.0f);  // second number: right
  EXPECT_EQ(font->glyphs[0].t1.get(), 31.0f);  // fourth: bottom

  Mem_InitCoreHeaps();
  auto* texture = static_cast<TexRom*>(_Mem_AllocAlign(sizeof(TexRom), ALIGN_32));
  // The allocation is raw memory, so it is cleared before the two sizes the fix-up needs are set.
  std::memset(static_cast<void*>(texture), 0, sizeof(TexRom));
  texture->width = 256;
  texture->height = 256;
  MFFontDesc_FixupWith(font.get(), texture);
  ASSERT_TRUE(MFFontDesc_IsReady(font.get()));
  EXPECT_EQ(font->glyphs[0].s0.get(), 0.0f);
  // Right and bottom name the last texel inside the glyph, so one is added before dividing: (15 +
  // 1) / 256 = 0.0625, and below (31 + 1) / 256 = 0.125.
  EXPECT_EQ(font->glyphs[0].s1.get(), 0.0625f);
  EXPECT_EQ(font->glyphs[0].t0.get(), 0.0f);
  EXPECT_EQ(font->glyphs[0].t1.get(), 0.125f);
  // A second conversion would turn 0.0625 into about 0.004.
  MFFontDesc_FixupWith(font.get(), texture);  // applied once only
  EXPECT_EQ(font->glyphs[0].s1.get(), 0.0625f);

  // Its font set: named after it, over its texture's id, with no button page
  // while the button font is not fixed.
  auto buttons = Parse("<font name=\"font_button\" texture=\"button_tex\">\n</font>\n");
  Fontset* set = MFFontDesc_NewFontset(font.get(), buttons.get());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->nameId, static_cast<u32>(id));
  EXPECT_EQ(set->page0->textureName, font->textureId.get());
  EXPECT_EQ(set->page1, nullptr);
  Fontset_Delete(set);
  // Once the button font is fixed, the same call gives a second page. Its name comes from the
  // descriptor's texture id, as the shared texture here is all zero but for its sizes.
  MFFontDesc_FixupWith(buttons.get(), texture);
  set = MFFontDesc_NewFontset(font.get(), buttons.get());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->page1->textureName, Halvoran::Crc32("button_tex").Value());
  Fontset_Delete(set);
  Mem_Free(texture);
}

TEST(MFFontDescTest, AFontWithoutItsTextureIsSkipped) {
  auto font = Parse("<font name=\"f\" texture=\"missing\">\n<char id=\"65\" st=\"0 15 0 31\"/>\n</font>\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  MFFontDesc_FixupWith(font.get(), nullptr);
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("not loaded"), std::string::npos) << log;
  EXPECT_FALSE(MFFontDesc_IsReady(font.get()));
  EXPECT_EQ(font->glyphs[0].s1.get(), 15.0f);  // left as read
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // A font that was not fixed yields no set; the output is captured only to keep it out of the
  // test's log.
  EXPECT_EQ(MFFontDesc_NewFontset(font.get(), nullptr), nullptr);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

// A binary file gives the texture word and the fixed mark as it likes: a
// word that is no address is not followed, and the record is fixed.
TEST(MFFontDescTest, AFilesTextureWordAndFixedMarkAreNotTrusted) {
  auto font = Parse("<font name=\"f\" texture=\"t\">\n<char id=\"65\" st=\"0 15 0 31\"/>\n</font>\n");
  font->texture.setOffset(0xFFFFFFF0);
  // Were this mark believed, the conversion would be skipped and s1 would stay 15.
  font->reserved[0] = 1;
  Mem_InitCoreHeaps();
  auto* texture = static_cast<TexRom*>(_Mem_AllocAlign(sizeof(TexRom), ALIGN_32));
  std::memset(static_cast<void*>(texture), 0, sizeof(TexRom));
  texture->width = 256;
  texture->height = 256;
  MFFontDesc_FixupWith(font.get(), texture);
  EXPECT_EQ(font->texture.get(), texture);
  EXPECT_EQ(font->glyphs[0].s1.get(), 0.0625f);
  Mem_Free(texture);
}

TEST(MFFontDescTest, KeepsAtMost320Glyphs) {
  std::string text = "<font name=\"f\" texture=\"t\">\n";
  for (int i = 0; i < 330; ++i) text += "<char id=\"" + std::to_string(i + 1) + "\" st=\"0 1 0 1\"/>\n";
  text += "</font>\n";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto font = Parse(text);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // Ids count from 1, so the last slot, 319, holds 320: rows 321 to 330 are dropped and do not
  // overwrite it.
  EXPECT_EQ(font->glyphs[319].code.get(), 320u);
}

}  // namespace
