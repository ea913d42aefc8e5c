// Text in the system font: the layout of ROMFontPutsEx, the GX set-up it
// sends once per sheet, and the characters the font reads in each encoding.
#include "render/gl/romfont.h"
#include "tests/render/glfixture.h"

namespace {

class RomFontTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    host::SetFontEncodeOverride(OS_FONT_ENCODE_ANSI);
    InitROMFont();
    ASSERT_NE(gpFontData, nullptr);
    rec.Clear();
  }
  void TearDown() override {
    FreeROMFont();
    host::SetFontEncodeOverride(-1);
    GLLayerTest::TearDown();
  }
  // Left edges and top edges of the drawn character quads, in pixels.
  std::vector<std::pair<f32, f32>> Quads() const {
    std::vector<std::pair<f32, f32>> out;
    for (const auto& d : rec.Draws())
      if (d.batch.primitive == GX_QUADS) out.emplace_back(d.batch.At(0).pos[0], d.batch.At(2).pos[1]);
    return out;
  }
  static s32 Advance(char c) {
    void* sheet;
    s32 s, t, w;
    const char text[2] = {c, 0};
    OSGetFontTexture(text, &sheet, &s, &t, &w);
    return w;
  }
};

TEST_F(RomFontTest, LoadsTheSheetAndSetsTheCellSize) {
  EXPECT_EQ(gFontSize, gpFontData->cellWidth.get() * 16);
  EXPECT_EQ(gFontSpace, -16);
  EXPECT_EQ(gpFontData->ascent.get() + gpFontData->descent.get(), gpFontData->cellHeight.get());
  OSFontHeader* loaded = gpFontData;
  InitROMFont();  // already loaded: nothing
  EXPECT_EQ(gpFontData, loaded);
}

TEST_F(RomFontTest, LaysOutLinesAndReturnsTheLastLineWidth) {
  const s32 a = Advance('A'), b = Advance('B');
  EXPECT_EQ(ROMFontPutsEx(10, 400, 0, "AB\nA", 600, 100), a - 1);
  const auto quads = Quads();
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[0].first, 10.0f);
  EXPECT_FLOAT_EQ(quads[1].first, static_cast<f32>(10 + a - 1));
  EXPECT_FLOAT_EQ(quads[2].first, 10.0f);
  const f32 leading = gpFontData->leading.get();
  EXPECT_FLOAT_EQ(quads[0].second - quads[2].second, leading);
  EXPECT_FLOAT_EQ(quads[0].second, 400.0f + gpFontData->descent.get());
  (void)b;
  // One sheet: GX is set up once for the whole text.
  EXPECT_EQ(rec.Count("GXLoadTexObj"), 1);
  EXPECT_EQ(rec.Last("GXSetBlendMode"), "GXSetBlendMode(1, 1, 1, 5)");
}

TEST_F(RomFontTest, EdgeCasesOfLength) {
  EXPECT_EQ(ROMFontPutsEx(0, 100, 0, "\n", 600, 100), 0);
  rec.Clear();
  ROMFontPutsEx(0, 100, 0, "ABCDEF", 600, 2);
  EXPECT_EQ(Quads().size(), 2u);
  // A width of 0 starts a new line before every character, the first too.
  rec.Clear();
  ROMFontPutsEx(0, 100, 0, "AB", 0, 100);
  const auto quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].first, quads[1].first);
  EXPECT_FLOAT_EQ(quads[0].second - quads[1].second, gpFontData->leading.get());
  EXPECT_LT(quads[0].second, 100.0f + gpFontData->descent.get());
}

TEST_F(RomFontTest, NothingIsDrawnWithoutAFont) {
  FreeROMFont();
  EXPECT_EQ(ROMFontPutsEx(0, 100, 0, "A", 600, 10), 0);
  EXPECT_TRUE(rec.Draws().empty());
}

TEST_F(RomFontTest, ReadsCharactersOfEitherEncoding) {
  struct Case {
    u16 encode;
    const char* text;
    int bytes;      // read for the first character
    bool fallback;  // shows the fallback glyph
  } cases[] = {
      {OS_FONT_ENCODE_ANSI, "A", 1, false},
      {OS_FONT_ENCODE_ANSI, "\xE9", 1, false},          // Latin-1 e acute
      {OS_FONT_ENCODE_ANSI, "\x01", 1, true},           // a control code
      {OS_FONT_ENCODE_ANSI, "\x83\x9F", 1, false},      // no lead bytes in ANSI
      {OS_FONT_ENCODE_SJIS, "\x83\x9F", 2, false},      // Greek capital alpha
      {OS_FONT_ENCODE_SJIS, "\x84\x70", 2, false},      // Cyrillic small a
      {OS_FONT_ENCODE_SJIS, "\x82\x60", 2, false},      // full-width A
      {OS_FONT_ENCODE_SJIS, "\x88\x9F", 2, true},       // a kanji the font lacks
      {OS_FONT_ENCODE_SJIS, "\x83", 1, false},          // a lead byte before the end is read alone
  };
  void* sheet;
  s32 s, t, w;
  for (const Case& c : cases) {
    FreeROMFont();
    host::SetFontEncodeOverride(c.encode);
    InitROMFont();
    const char* next = OSGetFontTexture(c.text, &sheet, &s, &t, &w);
    EXPECT_EQ(next - c.text, c.bytes) << c.text;
    EXPECT_EQ(s == 0 && t == 0, c.fallback) << c.text;  // the fallback is the first cell
    EXPECT_GT(w, 0) << c.text;
    EXPECT_NE(sheet, nullptr);
  }
}

}  // namespace
