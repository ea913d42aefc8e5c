// Pictures of the text printer: queued, wrapped and timed text, and the
// localised strings of two languages (one of them Greek, outside Latin-1)
// drawn with each language's font. Drawn headless and compared with the
// goldens.
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/stringmgr.h"
#include "render/core/nimbra.h"
#include "render/core/vtxheap.h"
#include "tests/render/fontfixture.h"
#include "tests/render/goldenfixture.h"
#include "tools/discwriter/stringwriter.h"
#include "ui/gltextmgr.h"
#include "ui/scrollcredits.h"

namespace {

class GoldenPrinterTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    mVertices = _Mem_AllocAlign(65536, ALIGN_32);
    VtxHeap_Init(mVertices, 65536);
    mText = MakeTestFont(discwriter::Latin1FontGlyphs(), 20, 0x7E57101);
    mButtons = MakeTestFont(discwriter::ButtonFontGlyphs(), 24, 0x7E57102);
    mHeader = Fontset_New2("font_header", mText.texture, static_cast<int>(mText.name), mText.metrics);
    mIngame = Fontset_New2("font_ingame", mText.texture, static_cast<int>(mText.name), mText.metrics);
    ASSERT_NE(mHeader, nullptr);
    ASSERT_NE(mIngame, nullptr);
    Fontset_SetPage1(mHeader, mButtons.texture, static_cast<int>(mButtons.name), mButtons.metrics);
    Fontset_SetPage1(mIngame, mButtons.texture, static_cast<int>(mButtons.name), mButtons.metrics);
    // As the game root builds them: header in slot 0, in-game in slot 1, current.
    glTextMgr::AddFont(mIngame);
    glTextMgr::AddFont(mHeader);
    glTextMgr::SetFont(mIngame);
  }
  void TearDown() override {
    glTextMgr::Destroy();
    Fontset_Delete(mHeader);
    Fontset_Delete(mIngame);
    FreeTestFont(&mText);
    FreeTestFont(&mButtons);
    VtxHeap_Init(nullptr, 0);  // no later case draws into the freed ring
    Mem_Free(mVertices);
    GoldenTest::TearDown();
  }

  void* mVertices = nullptr;
  TestFont mText, mButtons;
  Fontset* mHeader = nullptr;
  Fontset* mIngame = nullptr;
};

TEST_F(GoldenPrinterTest, QueuedWrappedAndTimedText) {
  const char* story =
      "The tide rose over the harbour wall, and the lamps along the quay went out one by one "
      "until only the lighthouse was left.";
  glTextMgr::SetFont(0);
  glTextMgr::print(320, 470, 1.0f, 0.85f, 0.4f, 1, 0x10, "Queued in the %s", "header font");
  glTextMgr::SetFont(1);
  glTextMgr::print(20, 430, 0.9f, 0.7f, 0.5f, 1, 0x11, "Score %05d  Time %.1f s", 1250, 42.5);
  glTextMgr::printWrap(20, 390, 24, 280, 0.85f, 0.9f, 1.0f, 1, 0x11, "%s", story);
  glTextMgr::printWrap(340, 390, 24, 280, 0.7f, 1.0f, 0.7f, 1, 0x12, "%s", story);
  glTextMgr::SetScale(1.4f, 1.4f);
  glTextMgr::print(320, 120, 1, 1, 1, 0.8f, 0, "Press \x01 to continue");
  glTextMgr::SetScale(1, 1);
  glTextMgr::Render(nullptr);
  // Subtitles: the timed page of the same text, two lines a page, 10 s in all.
  GL_PushOrtho();
  glColor4f(0, 0, 0, 0.5f);
  glTextMgr::printWrapNowWithTime(20, 70, 22, 600, 1, 1, 0.6f, 1, 0x11, 2, 10.0f, 6.0f, "%s %s", story, story);
  GL_PopOrtho();
  EXPECT_TRUE(Frame("printer_wrapped_and_timed"));
}

TEST_F(GoldenPrinterTest, LocalisedStringsInTwoLanguages) {
  // English in Latin-1 with a button token; Greek in its 8-bit code page.
  discwriter::StringFileWriter english, greek;
  english.AddComment("English");
  english.Add("Menu_Title", "Options");
  english.Add("Menu_Jump", "Press TXT_BUT_CROSS to jump, TXT_BUT_L1 to look");
  english.Add("Menu_Cafe", "Caf\xe9 na\xefve \xa9 2009");
  greek.AddComment("Greek, ISO 8859-7");
  greek.Add("Menu_Title", "\xc5\xf0\xe9\xeb\xef\xe3\xdd\xf2");                      // Επιλογές
  greek.Add("Menu_Jump", "\xd0\xe1\xf4\xde\xf3\xf4\xe5 TXT_BUT_CROSS \xe3\xe9\xe1 \xdc\xeb\xec\xe1");  // Πατήστε ... για άλμα
  greek.Add("Menu_Cafe", "\xca\xe1\xf6\xe5\xed\xe5\xdf\xef");                       // Καφενείο
  StringMgr* en = new StringMgr(16, 100);
  StringMgr* el = new StringMgr(16, 100);
  const std::vector<u8> enFile = english.Text8(), elFile = greek.Text8();
  ASSERT_EQ(en->ParseStrings2Mem(enFile.data(), static_cast<u32>(enFile.size()), "wiistrus.txt"), 1);
  ASSERT_EQ(el->ParseStrings2Mem(elFile.data(), static_cast<u32>(elFile.size()), "wiistrgr.txt"), 1);
  EXPECT_EQ(el->GetNumStrings(), en->GetNumStrings());

  TestFont greekText = MakeTestFont(discwriter::GreekFontGlyphs(), 20, 0x7E57103);
  Fontset* greekSet = Fontset_New2("font_ingame_gr", greekText.texture, static_cast<int>(greekText.name),
                                   greekText.metrics);
  Fontset_SetPage1(greekSet, mButtons.texture, static_cast<int>(mButtons.name), mButtons.metrics);

  const char* keys[] = {"menu_title", "menu_jump", "menu_cafe"};
  f32 y = 430;
  GL_PushOrtho();
  for (const char* key : keys) {
    glTextMgr::printNow(40, y, 1, 1, 1, 1, 0x11, "%s", en->GetString(Halvoran::Crc32(key).Value()));
    y -= 40;
  }
  // The Greek set takes the in-game slot, as the language's fonts would.
  glTextMgr::Destroy();
  glTextMgr::AddFont(greekSet);
  glTextMgr::AddFont(mHeader);
  glTextMgr::SetFont(greekSet);
  y = 250;
  for (const char* key : keys) {
    glTextMgr::printNow(40, y, 0.7f, 0.9f, 1, 1, 0x11, "%s", el->GetString(Halvoran::Crc32(key).Value()));
    y -= 40;
  }
  GL_PopOrtho();
  EXPECT_TRUE(Frame("localised_strings"));
  glTextMgr::Destroy();
  Fontset_Delete(greekSet);
  FreeTestFont(&greekText);
  delete en;
  delete el;
}

// The credits roll half-way through its text: a background darkening the
// picture behind it, header lines larger, lines left, right and centred,
// lines fading in at the bottom and out at the top.
TEST_F(GoldenPrinterTest, TheCreditsRollHalfWay) {
  DescMgr::Create(DescMgr::kGameHeapSize);
  ASSERT_TRUE(ScrollCreditsDesc_Register());
  const std::string rows =
      "<descriptors>\n<scrollcredits name=\"scrollcredits\">"
      "<settings textcolor=\"255 240 200\" bgcolor=\"0 0 40\" bgalpha=\"0.8\" leftalignx=\"0.15\""
      " rightalignx=\"0.85\"/><fonts headersizex=\"1.4\" headersizey=\"1.4\"/></scrollcredits>\n</descriptors>\n";
  std::vector<char> buffer(rows.begin(), rows.end());
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "credits.ddf"), 1);
  DescMgr::Fixup();
  ScrollCredits::Create();
  const std::string text =
      "\\hBrisvane\n\n\\hThe City\nStreets and blocks\n\\lHouses\\rRoofs\n\\rLanterns\n\n\\hThe People\n"
      "\\lThe hero\n\\rThe villagers\nThe strollers on the plaza\n\n\\hThanks\nTo everyone who walked here\n";
  ASSERT_EQ(ScrollCredits::LoadCredits(text.data(), static_cast<u32>(text.size())), 1);
  for (int i = 0; i < 300; ++i) ScrollCredits::Update(nullptr, 1.0f / 60.0f);  // 5 s: 480 units
  // Something behind the roll, to show it darkened.
  GL_PushOrtho();
  glColor4f(0.9f, 0.5f, 0.2f, 1);
  Quad(0, 0, 320, 480);
  GL_PopOrtho();
  ScrollCredits::RenderCB(ScrollCredits::mpSC);
  glTextMgr::Render(nullptr);
  EXPECT_TRUE(Frame("credits_half_way"));
  ScrollCredits::Destroy();
  DescMgr::Destroy();
}

}  // namespace
