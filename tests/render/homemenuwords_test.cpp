// The Home Button Menu's words and the built-in font that draws them: every
// language's words are drawn whole, and a language the table lacks is English.
#include <gtest/gtest.h>

#include "host/sc.h"
#include "render/homemenufont.h"
#include "render/homemenuwords.h"

namespace {

TEST(HomeMenuFont, DrawsTheLatinLettersWithTheirMarksAndNothingElse) {
  struct Case {
    const char* text;
    bool drawn;
  };
  const Case cases[] = {
      {"BACK TO THE GAME", true},
      {"ÀÁÂÃÄÅ ÇÈÉÊË ÌÍÎÏ ÑÒÓÔÕÖ ÙÚÛÜ ÝŸ", true},
      {"àáâãäå çèéêë ìíîï ñòóôõö ùúûü ýÿ ß", true},
      {"HOME-MENÜ D'ACCUEIL 0123456789", true},
      {"÷", false},          // a Latin-1 sign, not a letter
      {"Æ", false},          // a letter with no glyph yet
      {"リセット", false},   // the font has no kana
      {"Z\xC3", false},      // UTF-8 cut short
      {"\xE9T\xE9", false},  // Latin-1 bytes, not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(HomeMenuFont_CanDraw(c.text), c.drawn) << c.text;
  // A character is six font pixels wide, however many bytes it takes.
  EXPECT_EQ(HomeMenuFont_Width("ÄÖÜ", 1.0f), HomeMenuFont_Width("AOU", 1.0f));
}

TEST(HomeMenuWords, EachLanguageOfTheFontIsDrawnWholeAndOthersAreEnglish) {
  for (int region = SC_LANG_ENGLISH; region <= SC_LANG_DUTCH; ++region) {
    const HomeMenuWords& words = HomeMenuWords_For(region);
    for (const char* text : {words.back, words.systemMenu, words.reset, words.title})
      EXPECT_TRUE(HomeMenuFont_CanDraw(text)) << region << ": " << text;
  }
  for (int region : {-1, SC_LANG_DUTCH + 1, 255}) {
    EXPECT_EQ(&HomeMenuWords_For(region), &HomeMenuWords_For(SC_LANG_ENGLISH)) << region;
  }
}

}  // namespace
