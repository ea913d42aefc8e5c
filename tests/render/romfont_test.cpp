// Text in the system font: the layout of ROMFontPutsEx, the GX set-up it
// sends once per sheet, and the characters the font reads in each encoding.
#include "render/gl/romfont.h"
#include "tests/render/glfixture.h"

#include <map>
#include <string>
#include <vector>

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
  // The drawn characters, a string a line, told by the glyph each quad shows
  // (the text's characters give the glyphs).
  std::vector<std::string> DrawnLines(const char* text) const {
    std::map<std::pair<s32, s32>, char> glyphs;
    for (const char* p = text; *p != 0; ++p) {
      void* sheet;
      s32 s, t, w;
      OSGetFontTexture(p, &sheet, &s, &t, &w);
      glyphs[{s, t}] = *p;
    }
    std::vector<std::string> lines;
    f32 lineY = 0;
    for (const auto& d : rec.Draws()) {
      if (d.batch.primitive != GX_QUADS) continue;
      const auto& corner = d.batch.At(0);
      const s32 s = static_cast<s32>(corner.tex[0][0]);
      const s32 t = static_cast<s32>(corner.tex[0][1]) - gpFontData->cellHeight.get();
      if (lines.empty() || corner.pos[1] != lineY) {
        lines.emplace_back();
        lineY = corner.pos[1];
      }
      const auto glyph = glyphs.find({s, t});
      lines.back() += glyph != glyphs.end() ? glyph->second : '?';
    }
    return lines;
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

// Lines break at blanks: a word that does not fit goes whole to the next
// line, and only a word wider than a line is broken inside.
TEST_F(RomFontTest, LinesBreakBetweenWords) {
  // Pen steps in pixels (each character overlaps the next by one).
  const s32 a = Advance('A') - 1, blank = Advance(' ') - 1;
  struct Case {
    const char* text;
    s32 width;
    std::vector<std::string> lines;  // as drawn, a blank at a break left out; empty: not checked
  } const cases[] = {
      // The English disc-error message at the screen's width.
      {"The Game Disc could not be read. Refer to the Wii Operations Manual for details.", 512, {}},
      // Room for "AA A" but not for "AA AA".
      {"AA AA", 4 * a + blank - 1, {"AA ", "AA"}},
      // Room for "AA AA" but not for the blank after it.
      {"AA AA AA", 4 * a + blank, {"AA AA", "AA"}},
      // A word wider than a line breaks inside.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ ABC", 10 * a, {}},
  };
  for (const Case& c : cases) {
    rec.Clear();
    ROMFontPutsEx(64, 400, 0, c.text, static_cast<s16>(c.width), 1000);
    const std::vector<std::string> lines = DrawnLines(c.text);
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines) << c.text;
    }
    // Whatever the lines, each but the last ends at a blank unless its word
    // is wider than a line, and together they are the text.
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      joined += lines[i];
      const std::string rest = std::string(c.text).substr(joined.size());
      if (i + 1 < lines.size() && rest[0] == ' ') joined += ' ';  // the blank left out at the break
      const bool wholeWords = joined.back() == ' ' || rest.empty() || rest[0] == ' ';
      const bool longWord = lines[i].find(' ') == std::string::npos && lines[i].size() > 5;
      EXPECT_TRUE(wholeWords || longWord) << c.text << ": line " << i << " \"" << lines[i] << "\"";
    }
    EXPECT_EQ(joined, c.text);
  }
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
