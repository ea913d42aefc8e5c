// The keyboard's word filter: reading the list files (with their line breaks,
// miscounts and missing markers) and which texts it refuses.
#include <gtest/gtest.h>

#include <string>

#include "core/snipheap.h"
#include "ui/keyboardwordfilter.h"

namespace {

// Each case writes a list file as a literal string, has Build parse it into the fixture's one
// table, then asks Refuses about sample texts. The table stays in place between the two calls, so
// a Refuses result reflects the latest Build. TearDown frees it after each test. The last test
// needs no table and checks only which path a language number gives.
class KeyboardWordFilterTest : public testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }
  void TearDown() override { KeyboardFilter_Free(&mTable); }

  bool Build(const std::string& file) {
    return KeyboardFilter_Build(file.data(), static_cast<u32>(file.size()), &mTable);
  }
  int Refuses(const char* text) const { return KeyboardFilter_Refuses(&mTable, text); }

  KeyboardFilterTable mTable;
};

TEST_F(KeyboardWordFilterTest, ReadsTheWordsBetweenTheBrackets) {
  struct Case {
    const char* what;
    std::string file;
    u32 count;
    bool refusesGrub, refusesMoss, refusesFern;
  };
  // The declared number is an upper limit: 1 with two lines keeps grub and lets moss through,
  // while 9 with one line gives a count of 1.
  const Case kCases[] = {
      {"LF lines", ":number 2\n:entries\n(\ngrub\nmoss\n)\n", 2, true, true, false},
      {"CR LF lines and blank lines", ":number\t2\r\n:entries\r\n(\r\n\r\ngrub\r\n\r\nmoss\r\n)\r\n", 2, true, true,
       false},
      {"text before the markers", "# a list\n:number 1 :entries (\ngrub\n)\n", 1, true, false, false},
      {"a count below the lines ignores the rest", ":number 1\n:entries\n(\ngrub\nmoss\n)\n", 1, true, false, false},
      {"a count above the lines is held to them", ":number 9\n:entries\n(\ngrub\n)\n", 1, true, false, false},
      {"no words", ":number 0\n:entries\n(\n)\n", 0, false, false, false},
  };
  for (const Case& c : kCases) {
    // Brackets with nothing between them still build successfully with count 0, unlike a file
    // lacking a marker.
    ASSERT_TRUE(Build(c.file)) << c.what;
    EXPECT_EQ(mTable.count, c.count) << c.what;
    // "grubby" is not itself listed; it is refused because it contains "grub".
    EXPECT_EQ(Refuses("grubby") != 0, c.refusesGrub) << c.what;
    EXPECT_EQ(Refuses("moss") != 0, c.refusesMoss) << c.what;
    EXPECT_EQ(Refuses("fern"), 0) << c.what << ": an unlisted word, never an empty one";
  }
}

TEST_F(KeyboardWordFilterTest, AFileWithoutItsMarkersIsAnEmptyList) {
  // Each entry breaks one thing or more, down to a missing closing bracket and a number too large
  // for 32 bits.
  const char* const kFiles[] = {
      "", "grub\nmoss\n", ":number 2\n(\ngrub\n)\n", ":entries\n(\ngrub\n)\n", ":number x\n:entries\n(\ngrub\n)\n",
      ":number 2\n:entries\ngrub\n", ":number 2\n:entries\n(\ngrub\n", ":number 99999999999\n:entries\n(\ngrub\n)\n",
  };
  for (const char* file : kFiles) {
    // A nonzero start value proves that a failed build itself resets the count.
    mTable.count = 7;
    EXPECT_FALSE(Build(file)) << file;
    EXPECT_EQ(mTable.count, 0u) << file;
    EXPECT_EQ(mTable.words, nullptr) << file;
    EXPECT_EQ(Refuses("grub"), 0) << file;
  }
}

TEST_F(KeyboardWordFilterTest, RefusesBlankTextsAndListedWordsAnywhereInAnyCase) {
  // The second word is the byte pair A4 A2, so a text holding A4 alone passes.
  ASSERT_TRUE(Build(":number 2\n:entries\n(\nhell\n\xA4\xA2\n)\n"));
  struct Case {
    const char* text;
    int refused;
  };
  const Case kCases[] = {
      {"", 1},           {"   ", 1},          {" a ", 0},       {"Hello", 1},  {"SHELL", 1}, {"he ll", 0},
      {"Ada", 0},        {"x\xA4\xA2y", 1},    {"x\xA4y", 0},
      // Kana bytes 0x41 to 0x5A are lowered like letters: 0x48 0x45 0x4C 0x4C reads "hell".
      {"\x48\x45\x4C\x4C", 1},
  };
  for (const Case& c : kCases) EXPECT_EQ(Refuses(c.text), c.refused) << '"' << c.text << '"';
  // Without a list only the blank texts are refused.
  EXPECT_EQ(KeyboardFilter_Refuses(nullptr, "  "), 1);
  // The same "Hello" is refused above, where "hell" is listed.
  EXPECT_EQ(KeyboardFilter_Refuses(nullptr, "Hello"), 0);
}

TEST(KeyboardWordFilterFiles, EachLanguageHasItsFile) {
  EXPECT_STREQ(KeyboardFilter_FileName(0), "global/scripts/filt_us.txt");
  EXPECT_STREQ(KeyboardFilter_FileName(4), "global/scripts/filt_it.txt");
  EXPECT_STREQ(KeyboardFilter_FileName(10), "global/scripts/filt_jp.txt");
  // 42 has no file of its own and falls back to the one for language 0.
  EXPECT_STREQ(KeyboardFilter_FileName(42), "global/scripts/filt_us.txt");
}

}  // namespace
