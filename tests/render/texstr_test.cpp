// Font pages, font sets and text strings: measuring, the glyphs and quads a
// string draws, and the button page.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/core/texrom.h"
#include "render/core/vtxheap.h"
#include "render/fontset.h"
#include "render/texstr.h"
#include "tests/render/fakefont.h"
#include "tests/render/glfixture.h"

namespace {

class TexStrTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    // Glyph 0 (the fallback) 7 wide; letters 10, backslash 4, space 6, the
    // button code 1 9 wide on page 0.
    mText = MakeFont({{0x7F, 7}, {'A', 10}, {'B', 10}, {'C', 10}, {'D', 10}, {'\\', 4}, {' ', 6}, {'a', 12},
                      {1, 9}, {0x80 << 8 | 'A', 30}});
    mButtons = MakeFont({{0x7F, 5}, {1, 16}, {16, 18}}, 30);
    mSet = Fontset_New2("font_test", mText.texture, 100, mText.metrics.data());
    ASSERT_NE(mSet, nullptr);
    mStr = TexStr_New(mSet, "", 0, 0, 0);
    mHeap = _Mem_AllocAlign(16384, ALIGN_32);
    VtxHeap_Init(mHeap, 16384);
  }
  void TearDown() override {
    TexStr_Delete(mStr);
    Fontset_Delete(mSet);
    Mem_Free(mText.texture);
    Mem_Free(mButtons.texture);
    VtxHeap_Init(nullptr, 0);  // no later case draws into the freed ring
    Mem_Free(mHeap);
    GLLayerTest::TearDown();
  }

  // Measures text (kept alive by the caller) with line height 20.
  void Measure(const char* text, int caseSensitive = 1) {
    mStr->text = text;
    TexStr_CalcSize(mStr, 20, caseSensitive);
  }

  // The glyph quads drawn: one triangle list each; their left edges.
  std::vector<f32> DrawnLefts() const {
    std::vector<f32> lefts;
    for (const auto& d : rec.Draws())
      if (d.batch.primitive == GX_TRIANGLES && d.batch.Count() == 6) lefts.push_back(d.batch.At(0).pos[0]);
    return lefts;
  }

  FakeFont mText, mButtons;
  Fontset* mSet = nullptr;
  TexStr* mStr = nullptr;
  void* mHeap = nullptr;
};

TEST_F(TexStrTest, PageBuildsWidthsLineHeightAndCodeTable) {
  const FontPage* page = Fontset_GetPage(mSet, 0);
  EXPECT_EQ(FontPage_GridW(page), 1);
  EXPECT_EQ(FontPage_GridH(page), 20);
  EXPECT_FLOAT_EQ(FontPage_SpaceX(page, 'A'), 10.0f);
  EXPECT_FLOAT_EQ(FontPage_SpaceX(page, '?'), 7.0f);  // missing: glyph 0
  const FontGlyphST* st = FontPage_CharST(page, 'B');
  EXPECT_FLOAT_EQ(st->corner[0].s.get(), 17.0f / 256.0f);
  EXPECT_FLOAT_EQ(st->corner[4].s.get(), 27.0f / 256.0f);
  EXPECT_FLOAT_EQ(st->corner[4].t.get(), 20.0f / 256.0f);
  EXPECT_EQ(Fontset_GetPage(mSet, 1), nullptr);
}

TEST_F(TexStrTest, MeasuresLinesEscapesAndCase) {
  struct Case {
    const char* text;
    int caseSensitive;
    f32 width, height;
  } cases[] = {
      {"AB\\nCD", 1, 24, 40},   // the backslash is measured, the n is not
      {"AB\nCD", 1, 20, 40},    // the byte 10 breaks the line too, unmeasured
      {"AB\\tC", 1, 34, 20},    // a tab is measured as a backslash
      {"ab", 1, 19, 20},        // 'a' has a glyph, 'b' shows glyph 0
      {"ab", 0, 20, 20},        // folded to capitals
      {"\x80" "A", 1, 30, 20},  // 0x80 and the next byte are one code
      {"A\\", 1, 14, 20},       // a backslash at the end escapes nothing
      {"\x01", 1, 9, 20},       // a button code is measured on page 0
  };
  for (const Case& c : cases) {
    // An exactly sized copy: reading past the terminator would be caught.
    std::unique_ptr<char[]> text(new char[std::strlen(c.text) + 1]);
    std::strcpy(text.get(), c.text);
    Measure(text.get(), c.caseSensitive);
    EXPECT_FLOAT_EQ(mStr->width, c.width) << c.text;
    EXPECT_FLOAT_EQ(mStr->height, c.height) << c.text;
  }
}

TEST_F(TexStrTest, ButtonCodesComeFromPage1AndFallBackToPage0WithoutIt) {
  CharInfo info;
  Fontset_GetChar(mSet, 1, &info);
  EXPECT_EQ(info.textureName, 100u);
  EXPECT_FLOAT_EQ(info.advance, 9.0f);
  Fontset_SetPage1(mSet, mButtons.texture, 200, mButtons.metrics.data());
  Fontset_GetChar(mSet, 1, &info);
  EXPECT_EQ(info.textureName, 200u);
  EXPECT_FLOAT_EQ(info.advance, 16.0f);
  Fontset_GetChar(mSet, 'A', &info);
  EXPECT_EQ(info.textureName, 100u);
  EXPECT_FLOAT_EQ(Fontset_CharW(mSet, 1), 9.0f);  // measured on page 0 all the same
}

// Folded to capitals, an accented letter is drawn as the capital it was
// measured as (the division sign has no capital); a character the font has no
// glyph for is drawn as glyph 0 and said once per font and character.
TEST_F(TexStrTest, FoldedAccentedLettersDrawTheirCapitalsAndMissingGlyphsAreSaid) {
  Fontset_Delete(mSet);
  Mem_Free(mText.texture);
  mText = MakeFont({{0x7F, 7}, {0xC9, 11}, {0xE9, 13}, {0xF7, 15}, {0xD7, 17}});
  // A font of its own each time: what was said once stays said for the process.
  static int runs = 0;
  mSet = Fontset_New2(("font_accents_" + std::to_string(runs++)).c_str(), mText.texture, 100, mText.metrics.data());
  mStr->fontset = mSet;
  mStr->flags = TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP;
  mStr->x = 0;
  const struct {
    const char* text;
    int caseSensitive;
    std::vector<f32> lefts;  // where each glyph is drawn: its left edge
  } cases[] = {
      {"\xE9\xE9", 1, {0, 13}},   // e acute as itself
      {"\xE9\xE9", 0, {0, 11}},   // folded: E acute, as measured
      {"\xF7\xF7", 0, {0, 15}},   // the division sign stays itself
  };
  for (const auto& c : cases) {
    mStr->text = c.text;
    rec.Clear();
    TexStr_Render(mStr, c.caseSensitive);
    EXPECT_EQ(DrawnLefts(), c.lefts) << c.text << " " << c.caseSensitive;
    Measure(c.text, c.caseSensitive);
    EXPECT_FLOAT_EQ(mStr->width, 2 * c.lefts[1]) << c.text << " " << c.caseSensitive;
  }
  testing::internal::CaptureStderr();
  mStr->text = "\x9A\x9A";
  TexStr_Render(mStr, 1);
  TexStr_Render(mStr, 1);
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string said = "has no glyph for the character 0x9A";
  EXPECT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << "said once: " << log;
  CharInfo info;
  testing::internal::CaptureStderr();
  Fontset_GetChar(mSet, 0x7F, &info);  // glyph 0's own code is no missing glyph
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TexStrTest, DrawsOneQuadPerGlyphWithSpacesTabsAndLineBreaks) {
  mStr->flags = TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP;
  mStr->x = 100;
  mStr->y = 300;
  mStr->text = "AB C\\tD\\nA";
  rec.Clear();
  TexStr_Render(mStr, 1);
  // A 10, B 10, space 6, C 10, tab 18, D; then A at the line start.
  EXPECT_EQ(DrawnLefts(), (std::vector<f32>{100, 110, 126, 154, 100}));
  const auto& last = rec.Draws().back().batch;
  // Line height (int)(1.05 x 20 - 0.5) = 20: the second line hangs 20 lower.
  EXPECT_FLOAT_EQ(last.At(0).pos[1], 280.0f);
  EXPECT_FLOAT_EQ(last.At(1).pos[1], 260.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // The byte 10 breaks the line like the escape, and draws no glyph of its
  // own (a text of one space and a line end, as the credits' blank lines
  // are, draws nothing).
  mStr->text = "A\nB";
  rec.Clear();
  TexStr_Render(mStr, 1);
  EXPECT_EQ(DrawnLefts(), (std::vector<f32>{100, 100}));
  mStr->text = " \n";
  rec.Clear();
  TexStr_Render(mStr, 1);
  EXPECT_TRUE(DrawnLefts().empty());
}

TEST_F(TexStrTest, AlignmentMovesTheStartByTheMeasuredSize) {
  mStr->text = "ABCD";  // 40 wide, 20 high
  mStr->x = 200;
  mStr->y = 100;
  struct Case {
    u32 flags;
    f32 left, top;
  } cases[] = {{TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP, 200, 100},
               {TEXSTR_ALIGN_RIGHT | TEXSTR_ALIGN_BOTTOM, 160, 120},
               {0, 180, 110},
               {0x3 | 0x30, 180, 110}};
  for (const Case& c : cases) {
    mStr->flags = c.flags;
    rec.Clear();
    TexStr_Render(mStr, 1);
    ASSERT_FALSE(rec.Draws().empty());
    EXPECT_FLOAT_EQ(rec.Draws()[0].batch.At(0).pos[0], c.left) << c.flags;
    EXPECT_FLOAT_EQ(rec.Draws()[0].batch.At(0).pos[1], c.top) << c.flags;
  }
}

TEST_F(TexStrTest, StopsAfterTheCharacterThatPassesTheMaximumWidth) {
  mStr->flags = TEXSTR_ALIGN_LEFT;
  mStr->text = "ABCDABCD";
  rec.Clear();
  TexStr_RenderSJIS(mStr, 25.0f, 1);
  EXPECT_EQ(DrawnLefts().size(), 3u);  // 10, 20, then 30 > 25: the third is the last
}

TEST_F(TexStrTest, ButtonGlyphsAreWhiteAndLoweredToTheTextLine) {
  Fontset_SetPage1(mSet, mButtons.texture, 200, mButtons.metrics.data());
  mStr->flags = TEXSTR_ALIGN_LEFT | TEXSTR_ALIGN_TOP;
  mStr->y = 300;
  mStr->colour[0] = 10;
  mStr->colour[1] = 20;
  mStr->colour[2] = 30;
  mStr->text = "A\x01";
  rec.Clear();
  TexStr_Render(mStr, 1);
  const auto& draws = rec.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].batch.At(0).clr[0][0], 10);
  EXPECT_EQ(draws[1].batch.At(0).clr[0][0], 255);
  // H0 20, H1 (int)(1.05 x 30 - 0.5) = 30 (1.05 is a little less as a float):
  // lowered by 5, 30 high.
  EXPECT_FLOAT_EQ(draws[1].batch.At(0).pos[1], 295.0f);
  EXPECT_FLOAT_EQ(draws[1].batch.At(1).pos[1], 265.0f);
  EXPECT_FLOAT_EQ(draws[1].batch.At(4).pos[0] - draws[1].batch.At(0).pos[0], 16.0f);
}

TEST_F(TexStrTest, EmptyTextDrawsNothingAndLeavesTheLayerAlone) {
  rec.Clear();
  mStr->text = "";
  TexStr_Render(mStr, 1);
  EXPECT_TRUE(rec.Calls().empty());
  // A backslash at the end of a drawn text ends it.
  std::unique_ptr<char[]> text(new char[3]);
  std::strcpy(text.get(), "A\\");
  mStr->text = text.get();
  TexStr_Render(mStr, 1);
  EXPECT_EQ(DrawnLefts().size(), 1u);
}

}  // namespace
