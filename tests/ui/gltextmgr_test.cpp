// The text printer: its pool of queued texts, word wrapping, measuring, the
// font slots and the timed pages, over the recording GX back end.
#include <string>
#include <vector>

#include "render/core/vtxheap.h"
#include "render/texstr.h"
#include "tests/render/fakefont.h"
#include "tests/render/glfixture.h"
#include "ui/gltextmgr.h"

namespace {

class TextMgrTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    // Letters 10 wide, space 5, backslash 3; each letter's glyph starts at
    // its own s, so a drawn quad tells its letter.
    std::vector<std::pair<u32, int>> glyphs = {{0x7F, 8}, {' ', 5}, {'\\', 3}};
    for (u32 c = 'A'; c <= 'Z'; ++c) glyphs.push_back({c, 10});
    mFont = MakeFont(glyphs);
    mSet = Fontset_New2("font_ingame", mFont.texture, 1, mFont.metrics.data());
    mVertices = _Mem_AllocAlign(65536, ALIGN_32);
    VtxHeap_Init(mVertices, 65536);
    glTextMgr::Create();
  }
  void TearDown() override {
    glTextMgr::Destroy();
    Fontset_Delete(mSet);
    Mem_Free(mFont.texture);
    VtxHeap_Init(nullptr, 0);  // no later case draws into the freed ring
    Mem_Free(mVertices);
    GLLayerTest::TearDown();
  }
  static void Print(int n) {
    for (int i = 0; i < n; ++i) glTextMgr::print(0, 0, 1, 1, 1, 1, 0, "T%d", i);
  }
  std::vector<std::string> Wrap(const char* text, f32 width) {
    glTextMgr::WordWrap(text, width);
    std::vector<std::string> lines;
    for (int i = 0; i < glTextMgr::mpMgr->GetNumWrapLines(); ++i) lines.emplace_back(glTextMgr::mpMgr->GetWrapLine(i));
    return lines;
  }
  // The letters drawn (one quad each) with the y of each glyph's top.
  std::vector<std::pair<char, f32>> Drawn() const {
    std::vector<std::pair<char, f32>> out;
    for (const auto& d : rec.Draws()) {
      if (d.batch.primitive != GX_TRIANGLES || d.batch.Count() != 6) continue;
      const int x = static_cast<int>(d.batch.At(0).tex[0][0] * 256.0f + 0.5f);
      out.emplace_back(static_cast<char>('A' + (x - 16) / 10), d.batch.At(0).pos[1]);
    }
    return out;
  }

  FakeFont mFont;
  Fontset* mSet = nullptr;
  void* mVertices = nullptr;
};

TEST_F(TextMgrTest, QueuedTextsComeFromAPoolFreedOneRenderLater) {
  glTextMgr::AddFont(mSet);  // slot 1
  glTextMgr::AddFont(mSet);  // already in a slot: ignored
  EXPECT_EQ(glTextMgr::mpMgr->GetSlotFont(1), mSet);
  EXPECT_EQ(glTextMgr::mpMgr->GetSlotFont(0), nullptr);
  // Without a font in slot 0 nothing is drawn and the pool runs dry.
  Print(100);
  glTextMgr::Render(nullptr);
  Print(1);
  EXPECT_EQ(glTextMgr::mpMgr->GetNumQueued(), 100);
  EXPECT_TRUE(rec.Draws().empty());

  glTextMgr::Destroy();
  glTextMgr::AddFont(mSet);
  glTextMgr::AddFont(mSet);  // ignored: the slot 0 stays for a second font
  Fontset* second = Fontset_New2("font_header", mFont.texture, 1, mFont.metrics.data());
  Fontset* third = Fontset_New2("font_third", mFont.texture, 1, mFont.metrics.data());
  glTextMgr::AddFont(second);
  glTextMgr::AddFont(third);  // both slots taken
  EXPECT_EQ(glTextMgr::mpMgr->GetSlotFont(0), second);
  EXPECT_EQ(glTextMgr::mpMgr->GetSlotFont(1), mSet);

  Print(101);
  EXPECT_EQ(glTextMgr::mpMgr->GetNumQueued(), 100);  // the 101st is dropped
  glTextMgr::Render(nullptr);
  EXPECT_EQ(glTextMgr::mpMgr->GetNumFree(), 0);
  glTextMgr::Render(nullptr);  // what the last Render drew is free again
  EXPECT_EQ(glTextMgr::mpMgr->GetNumFree(), 100);
  Print(60);
  glTextMgr::Render(nullptr);
  Print(100);
  EXPECT_EQ(glTextMgr::mpMgr->GetNumQueued(), 40);  // 60 are held by the frame drawn last
  glTextMgr::Render(nullptr);
  glTextMgr::Render(nullptr);
  Print(100);
  EXPECT_EQ(glTextMgr::mpMgr->GetNumQueued(), 100);
  glTextMgr::Destroy();
  Fontset_Delete(second);
  Fontset_Delete(third);
}

TEST_F(TextMgrTest, LongTextsAreCutToTheirBuffers) {
  glTextMgr::AddFont(mSet);
  glTextMgr::AddFont(Fontset_New2("font_header", mFont.texture, 1, mFont.metrics.data()));
  glTextMgr::SetFont(1);
  const std::string seventy(70, 'A');
  glTextMgr::print(0, 400, 1, 1, 1, 1, 1, "%s", seventy.c_str());
  glTextMgr::Render(nullptr);
  EXPECT_EQ(Drawn().size(), 63u);
  // A formatted text past 1023 characters, and a line past 127, are cut too.
  const std::string long2000(2000, 'B');
  glTextMgr::WordWrap(long2000.c_str(), 100000.0f);
  EXPECT_EQ(std::string(glTextMgr::mpMgr->GetWrapLine(0)).size(), 127u);
  rec.Clear();
  glTextMgr::printNow(0, 400, 1, 1, 1, 1, 1, "%s", long2000.c_str());
  EXPECT_EQ(Drawn().size(), 1023u);
  Fontset_Delete(glTextMgr::mpMgr->GetSlotFont(0));
}

TEST_F(TextMgrTest, WordWrapBreaksAfterSpacesAndAtLineEnds) {
  glTextMgr::AddFont(mSet);
  glTextMgr::SetFont(1);
  struct Case {
    const char* text;
    f32 width;
    std::vector<std::string> lines;
  } cases[] = {
      {"AB CD EF", 56, {"AB CD ", "EF"}},  // "AB CD " is 55 wide
      {"A\\nB", 100, {"A", "B"}},
      {"A\n", 100, {"A", ""}},
      {"ABCDEFGH", 30, {"ABCDEFGH"}},  // one word wider than the line stays whole
      {"", 100, {""}},
      {"A\\", 100, {"A"}},  // a backslash at the end escapes nothing
      {"A\\qB", 100, {"AqB"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Wrap(c.text, c.width), c.lines) << c.text;
  // Sixteen lines at most.
  std::string many;
  for (int i = 0; i < 20; ++i) many += "A\\n";
  EXPECT_EQ(Wrap(many.c_str(), 100).size(), 16u);
}

TEST_F(TextMgrTest, MeasuresWidthAndHeightWithTheCurrentFont) {
  glTextMgr::AddFont(mSet);
  glTextMgr::SetFont(mSet);
  EXPECT_EQ(glTextMgr::mpMgr->GetCurrentSlot(), 1);
  // "AB\nCD": the backslash adds its advance, the n nothing.
  EXPECT_FLOAT_EQ(glTextMgr::CalcWidth("AB\\nCDE", 1.0f), 30.0f);
  EXPECT_FLOAT_EQ(glTextMgr::CalcWidth("AB\\nC", 2.0f), 46.0f);
  EXPECT_FLOAT_EQ(glTextMgr::CalcWidth("AB\nC", 1.0f), 28.0f);  // the byte 10 is measured with glyph 0
  EXPECT_FLOAT_EQ(glTextMgr::CalcHeight(2.0f), 40.0f);        // (int)(1.05 x 20 - 0.5) = 20
}

TEST_F(TextMgrTest, WrappedLinesAnchorByAlignmentAndStepDown) {
  glTextMgr::AddFont(mSet);
  glTextMgr::SetFont(1);
  struct Case {
    u32 align;
  } cases[] = {{0}, {3}, {1}, {2}};
  for (const Case& c : cases) {
    rec.Clear();
    glTextMgr::printWrapNow(100, 300, 25, 100, 1, 1, 1, 1, c.align | 0x10, "ABC DEF GHI JKL");
    const auto& draws = rec.Draws();
    ASSERT_EQ(draws.size(), 12u);
    // "ABC DEF " then "GHI JKL": the first line (70 wide) by its alignment.
    const f32 first = c.align == 1 ? 100 : c.align == 2 ? 200 - 70 : 150 - 35;
    EXPECT_FLOAT_EQ(draws[0].batch.At(0).pos[0], first) << c.align;
    EXPECT_FLOAT_EQ(draws[0].batch.At(0).pos[1], 300.0f);
    EXPECT_FLOAT_EQ(draws[6].batch.At(0).pos[1], 275.0f);
  }
}

TEST_F(TextMgrTest, TimedPagesShowTheirShareOfTheTime) {
  glTextMgr::AddFont(mSet);
  glTextMgr::SetFont(1);
  struct Case {
    f32 time;
    std::vector<std::pair<char, f32>> drawn;
  } cases[] = {
      {0.0f, {{'A', 300}, {'B', 280}}},
      {4.5f, {{'C', 300}, {'D', 280}}},
      {8.0f, {{'E', 300}}},
      {10.0f, {{'E', 300}}},  // the last page's window ends two lines on
      {12.0f, {}},
  };
  for (const Case& c : cases) {
    rec.Clear();
    glTextMgr::printWrapNowWithTime(0, 300, 20, 500, 1, 1, 1, 1, 0x11, 2, 10.0f, c.time, "A\\nB\\nC\\nD\\nE");
    EXPECT_EQ(Drawn(), c.drawn) << c.time;
  }
}

TEST_F(TextMgrTest, ScaleAndCaseFollowTheSlot) {
  glTextMgr::SetScale(2.0f, 2.0f);  // the printer exists: taken
  f32 sx = 0, sy = 0;
  glTextMgr::GetScale(sx, sy);
  EXPECT_EQ(sx, 2.0f);
  glTextMgr::SetScale(1.0f, 1.0f);
  glTextMgr::AddFont(mSet);
  Fontset* header = Fontset_New2("font_header", mFont.texture, 1, mFont.metrics.data());
  glTextMgr::AddFont(header);
  // Slot 0 shows lower case with capitals; slot 1 draws the fallback glyph.
  glTextMgr::SetFont(0);
  glTextMgr::printNow(0, 300, 1, 1, 1, 1, 0x11, "ab");
  glTextMgr::SetFont(1);
  glTextMgr::printNow(0, 300, 1, 1, 1, 1, 0x11, "ab");
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].first, 'A');
  EXPECT_EQ(drawn[1].first, 'B');
  EXPECT_NE(drawn[2].first, 'A');
  glTextMgr::Destroy();
  Fontset_Delete(header);
}

}  // namespace
