#include "core/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "core/reversecrc32mgr.h"

namespace {

using Halvoran::Crc32;

u32 ZlibCrc(const std::string& bytes) {
  return static_cast<u32>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Only 'A'..'Z' fold: '@' and '[' sit just outside the range, and bytes above
// 127 are left alone.
std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

TEST(Crc32, MatchesZlibUnfoldedAndLowerCasedWhenFolded) {
  const std::string inputs[] = {
      "a",          "abc",        "meshrotate",       "Global/Scripts/ArchetYP.at",
      "@AZ[`az{",   "\xC4\xD6\xDC\xE4", std::string("nul\0inside", 10), std::string(1000, 'Q'),
      "The quick brown fox jumps over the lazy dog",
  };
  std::string everyByte(256, '\0');
  for (int b = 0; b < 256; ++b) everyByte[b] = static_cast<char>(b);
  for (const std::string& text : inputs) {
    const u32 length = static_cast<u32>(text.size());
    EXPECT_EQ(Crc32(text.data(), length, false).Value(), ZlibCrc(text)) << text;
    EXPECT_EQ(Crc32(text.data(), length, true).Value(), ZlibCrc(Folded(text))) << text;
    if (text.find('\0') == std::string::npos) {
      EXPECT_EQ(Crc32(text.c_str()).Value(), ZlibCrc(Folded(text))) << text;
      EXPECT_EQ(Crc32(text.c_str(), false).Value(), ZlibCrc(text)) << text;
    }
  }
  // Every byte value, each alone and all in a row, folded or not.
  for (int b = 0; b <= 256; ++b) {
    const std::string text = b < 256 ? everyByte.substr(b, 1) : everyByte;
    const u32 length = static_cast<u32>(text.size());
    EXPECT_EQ(Crc32(text.data(), length, false).Value(), ZlibCrc(text)) << b;
    EXPECT_EQ(Crc32(text.data(), length, true).Value(), ZlibCrc(Folded(text))) << b;
  }
}

TEST(Crc32, FoldingMakesCaseIrrelevantOnlyWhenAsked) {
  EXPECT_EQ(Crc32("ABC"), Crc32("abc"));
  EXPECT_EQ(Crc32("aBc", true), Crc32("abc", false));
  EXPECT_NE(Crc32("ABC", false), Crc32("abc", false));
}

TEST(Crc32, NullAndEmptyGiveNoName) {
  EXPECT_EQ(Crc32(nullptr).Value(), 0u);
  EXPECT_EQ(Crc32("").Value(), 0u);
  EXPECT_EQ(Crc32(nullptr, false).Value(), 0u);
  EXPECT_EQ(Crc32(nullptr, 8, true).Value(), 0u);
  EXPECT_EQ(Crc32("abc", 0, false).Value(), 0u);
  Crc32 id("abc");
  id.Set(nullptr, 3, false);
  EXPECT_FALSE(id);
}

// A key made of a name known only by its id and a suffix has the id of the
// whole text, folded; no name stays no name.
TEST(Crc32, AppendRunsOnFromTheNamesId) {
  EXPECT_EQ(Crc32::Append(Crc32("sample_errand"), "_loadtitle"), Crc32("sample_errand_loadtitle"));
  EXPECT_EQ(Crc32::Append(Crc32("Sample_Errand"), "_LoadText"), Crc32("sample_errand_loadtext"));
  EXPECT_EQ(Crc32::Append(Crc32("a"), ""), Crc32("a"));
  EXPECT_FALSE(Crc32::Append(Crc32(), "_loadtitle"));
}

TEST(ReverseCrc32Mgr, GetFormatsHexIntoSixteenRotatingBuffers) {
  Mem_InitCoreHeaps();
  Halvoran::ReverseCrc32Mgr* mgr = Halvoran::ReverseCrc32MgrSingleton::Instance();
  ASSERT_NE(mgr, nullptr);
  mgr->Add("timer");
  mgr->Add(Crc32("timer"), "timer");

  const char* first = mgr->Get(Crc32::FromValue(0xCDAA4403u));
  EXPECT_STREQ(first, "0xcdaa4403(reverse lookup n/a)");
  const char* texts[16] = {first};
  for (u32 i = 1; i < 16; ++i) texts[i] = mgr->Get(Crc32::FromValue(i));
  // Each of the last 16 results is still intact and in a buffer of its own.
  EXPECT_STREQ(texts[0], "0xcdaa4403(reverse lookup n/a)");
  EXPECT_STREQ(texts[15], "0x0000000f(reverse lookup n/a)");
  std::sort(texts, texts + 16);
  EXPECT_EQ(std::adjacent_find(texts, texts + 16), texts + 16);

  // The 17th call reuses the first buffer.
  EXPECT_EQ(mgr->Get(Crc32::FromValue(0x1234abcdu)), first);
  EXPECT_STREQ(first, "0x1234abcd(reverse lookup n/a)");
}

}  // namespace
