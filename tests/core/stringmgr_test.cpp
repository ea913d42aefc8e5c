#include "core/stringmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "tools/discwriter/stringwriter.h"

namespace {

u32 Id(const char* key) { return Halvoran::Crc32(key).Value(); }

class StringMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    mgr = new StringMgr(128, 2000);
    ASSERT_NE(mgr, nullptr);
  }
  void TearDown() override { delete mgr; }

  // Files are handed over in buffers of their exact size.
  int Parse(const std::vector<u8>& bytes) {
    std::vector<u8> buffer(bytes);
    return mgr->ParseStrings2Mem(buffer.data(), static_cast<u32>(buffer.size()), "wiistrus.txt");
  }
  int Parse(const std::string& text) { return Parse(std::vector<u8>(text.begin(), text.end())); }
  int Load(const std::vector<u8>& bytes) {
    std::vector<u8> buffer(bytes);
    return mgr->LoadStrings2Mem(buffer.data(), static_cast<u32>(buffer.size()), "wiistrus.txt");
  }
  std::u16string Unicode(const char* key) {
    char16_t out[256];
    u32 n = mgr->GetStringUnicode(Id(key), reinterpret_cast<u16*>(out), 256);
    return std::u16string(out, n);
  }
  std::string Narrow(const char* key) { return mgr->GetString(Id(key)); }

  StringMgr* mgr = nullptr;
};

discwriter::StringFileWriter SampleFile() {
  discwriter::StringFileWriter file;
  file.AddComment(" Menu texts");
  file.Add("TXT_TitleName", "Brisvane");
  file.Add("Menu_Title", "Welcome to TXT_TITLENAME");
  file.Add("prompt", "Press TXT_BUT_CROSS!");
  file.Add("moves", "TXT_BUT_UP_RIGHTTXT_BUT_UPTXT_BUT_R2");
  file.Add("hash", "# not a comment");
  file.Add("accents", "Caf\xC3\xA9");
  file.Add("empty", "");
  file.Add("x", "x");
  return file;
}

TEST_F(StringMgrTest, AllThreeFormsGiveTheSameTextsByKey) {
  const discwriter::StringFileWriter file = SampleFile();
  const std::vector<std::vector<u8>> forms = {file.Text8(), file.Utf16(), file.Binary()};
  for (size_t form = 0; form < forms.size(); ++form) {
    delete mgr;
    mgr = new StringMgr(128, 2000);
    ASSERT_EQ(form == 2 ? Load(forms[form]) : Parse(forms[form]), 1) << form;
    EXPECT_EQ(mgr->IsWide(Id("prompt")), form == 1);
    EXPECT_EQ(mgr->GetNumStrings(), 8u) << form;
    EXPECT_EQ(Unicode("menu_title"), u"Welcome to Brisvane") << form;
    EXPECT_EQ(Unicode("PROMPT"), u"Press \x01!") << form;
    EXPECT_EQ(Unicode("moves"), u"\x13\x12\x1D") << form;
    EXPECT_EQ(Unicode("hash"), u"# not a comment") << form;
    EXPECT_EQ(Unicode("accents"), u"Caf\u00E9") << form;
    EXPECT_EQ(Unicode("empty"), u"") << form;
    EXPECT_EQ(Unicode("x"), u"x") << form;
  }
}

// The readers of 8-bit text (the printer) draw Latin-1, the fonts' code page:
// a UTF-16 file gives them a Latin-1 copy of its texts, so that a language
// reaches them whatever the width of its file.
TEST_F(StringMgrTest, EightBitTextsKeepTheirBytesAndWideTextsGiveALatin1Copy) {
  ASSERT_EQ(Parse(SampleFile().Text8()), 1);
  EXPECT_EQ(Narrow("prompt"), "Press \x01!");
  EXPECT_EQ(Narrow("accents"), "Caf\xC3\xA9");
  ASSERT_EQ(Parse(SampleFile().Utf16()), 1);
  EXPECT_EQ(Narrow("x"), "x");
  EXPECT_EQ(Narrow("prompt"), "Press \x01!");
  EXPECT_EQ(Narrow("accents"), "Caf\xE9");
  EXPECT_EQ(Narrow("empty"), "");
}

// The same accented texts as the disc builder writes them: 8-bit files and
// binary records in Latin-1, UTF-16 files from the UTF-8 sources. Every form
// gives the 8-bit readers the same Latin-1 bytes and the wide readers the same
// characters.
TEST_F(StringMgrTest, AccentedTextsReachBothReadersAlikeInEveryForm) {
  const struct {
    const char* key;
    const char* utf8;
    const char* latin1;
    std::u16string wide;
  } texts[] = {
      {"de", "Zur\xC3\xBC""ck: \xC3\xA4 \xC3\xB6 \xC3\xBC \xC3\x9F \xC3\x84", "Zur\xFC""ck: \xE4 \xF6 \xFC \xDF \xC4",
       u"Zur\u00FCck: \u00E4 \u00F6 \u00FC \u00DF \u00C4"},
      {"es", "\xC2\xA1""Alto! \xC2\xBFQui\xC3\xA9n va? \xC3\xB1 \xC3\xA1 \xC3\xAD \xC3\xB3 \xC3\xBA",
       "\xA1""Alto! \xBFQui\xE9n va? \xF1 \xE1 \xED \xF3 \xFA",
       u"\u00A1""Alto! \u00BFQui\u00E9n va? \u00F1 \u00E1 \u00ED \u00F3 \u00FA"},
      {"fr", "\xC3\x87""a \xC3\xA9t\xC3\xA9 \xC3\xA0 \xC2\xAB""f\xC3\xAA""te\xC2\xBB \xC3\xA8 \xC3\xAE \xC3\xB4 \xC3\xBB \xC3\xAB \xC3\xAF \xC3\xB9",
       "\xC7""a \xE9t\xE9 \xE0 \xAB""f\xEA""te\xBB \xE8 \xEE \xF4 \xFB \xEB \xEF \xF9",
       u"\u00C7""a \u00E9t\u00E9 \u00E0 \u00AB""f\u00EAte\u00BB \u00E8 \u00EE \u00F4 \u00FB \u00EB \u00EF \u00F9"},
      {"it", "Citt\xC3\xA0 \xC3\xA8 l\xC3\xA0, per\xC3\xB2 s\xC3\xAC", "Citt\xE0 \xE8 l\xE0, per\xF2 s\xEC",
       u"Citt\u00E0 \u00E8 l\u00E0, per\u00F2 s\u00EC"},
      {"token", "Dr\xC3\xBC""cke TXT_BUT_CROSS", "Dr\xFC""cke \x01", u"Dr\u00FC""cke \x01"},
  };
  discwriter::StringFileWriter latin1, utf8;
  for (const auto& t : texts) {
    latin1.Add(t.key, t.latin1);
    utf8.Add(t.key, t.utf8);
  }
  const struct {
    const char* form;
    std::vector<u8> bytes;
    bool binary;
  } forms[] = {{"8-bit", latin1.Text8(), false}, {"UTF-16", utf8.Utf16(), false}, {"binary", latin1.Binary(), true}};
  for (const auto& form : forms) {
    delete mgr;
    mgr = new StringMgr(128, 2000);
    testing::internal::CaptureStderr();
    ASSERT_EQ(form.binary ? Load(form.bytes) : Parse(form.bytes), 1) << form.form;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << form.form;
    for (const auto& t : texts) {
      EXPECT_EQ(Narrow(t.key), t.latin1) << form.form << " " << t.key;
      EXPECT_EQ(Unicode(t.key), t.wide) << form.form << " " << t.key;
    }
  }
}

// A character beyond Latin-1 cannot reach the 8-bit readers: it becomes "?"
// there (a pair of surrogates as one), and the log names the key and the
// file, once for the text; the wide readers get it whole.
TEST_F(StringMgrTest, CharactersBeyondLatin1AreSaidOnceAndDrawnAsQuestionMarks) {
  discwriter::StringFileWriter file;
  file.Add("beyond", "\xC5\x93uvre \xE2\x80\x94 \xF0\x9F\x8E\xAE \xC3\xA9");  // oe ligature, dash, U+1F3AE, e acute
  file.Add("plain", "caf\xC3\xA9");
  testing::internal::CaptureStderr();
  ASSERT_EQ(Parse(file.Utf16()), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Narrow("beyond"), "?uvre ? ? \xE9");
  EXPECT_EQ(Unicode("beyond"), u"\u0153uvre \u2014 \U0001F3AE \u00E9");
  EXPECT_EQ(Narrow("plain"), "caf\xE9");
  EXPECT_NE(log.find("wiistrus.txt: the text of key \"beyond\" holds 3 characters beyond Latin-1 (the first U+0153)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("plain"), std::string::npos) << log;
  EXPECT_EQ(log.find("key \"beyond\"", log.find("key \"beyond\"") + 1), std::string::npos) << "said once: " << log;
}

// What a file did not replace is told apart from what it stored: the keys a
// language lacks, which keep the English texts loaded before it.
TEST_F(StringMgrTest, TheKeysALaterFileLacksAreCounted) {
  ASSERT_EQ(Parse("a\nfirst a\nb\nfirst b\nc\nfirst c\n"), 1);
  u32 first = 0;
  EXPECT_EQ(mgr->CountTextsOfEarlierFiles(&first), 0u);
  ASSERT_EQ(Parse("B\nsecond b\n"), 1);
  EXPECT_EQ(mgr->CountTextsOfEarlierFiles(&first), 2u);
  EXPECT_EQ(first, std::min(Id("a"), Id("c")));
  ASSERT_EQ(Parse(std::string("# a language with no texts\n")), 1);  // a file that replaces nothing
  EXPECT_EQ(mgr->CountTextsOfEarlierFiles(nullptr), 3u);
}

TEST_F(StringMgrTest, TokensExpandLongestFirstAndUnknownOnesStay) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Press TXT_BUT_CROSS!", "Press \x01!"},
      {"TXT_BUT_UP_RIGHT", "\x13"},
      {"TXT_BUT_UP", "\x12"},
      {"TXT_BUT_CONFIRM/TXT_BUT_CANCEL", "\x01/\x02"},
      {"TXT_FOO_2 stays", "TXT_FOO_2 stays"},
      {"TXT_BUT_", "TXT_BUT_"},
      {"TXT_", "TXT_"},
      {"a TXT_TITLENAME b", "a TXT_TITLENAME b"},  // no title stored yet
      {"x", "x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_TRUE(mgr->ParseString(out, sizeof out, c.in));
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char small[4];
  EXPECT_FALSE(mgr->ParseString(small, sizeof small, "abcdef"));
  EXPECT_STREQ(small, "abc");
}

// The title replaces its token whatever the widths of the title and of the
// text: UTF-8 on the 8-bit side, UTF-16 on the wide side.
TEST_F(StringMgrTest, TheTitleReplacesItsTokenWhateverTheWidths) {
  discwriter::StringFileWriter title;
  title.Add("TXT_TitleName", "Bri\xC5\xA1vane \xF0\x9F\x8E\xAE");  // U+0161 and U+1F3AE
  discwriter::StringFileWriter text;
  text.Add("Menu_Title", "Welcome to TXT_TITLENAME!");
  const struct {
    bool wideTitle;
    bool wideText;
  } cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    delete mgr;
    mgr = new StringMgr(128, 2000);
    ASSERT_EQ(Parse(c.wideTitle ? title.Utf16() : title.Text8()), 1);
    ASSERT_EQ(Parse(c.wideText ? text.Utf16() : text.Text8()), 1);
    EXPECT_EQ(Unicode("menu_title"), u"Welcome to Bri\u0161vane \U0001F3AE!") << c.wideTitle << c.wideText;
    if (!c.wideText) {
      EXPECT_EQ(Narrow("menu_title"), "Welcome to Bri\xC5\xA1vane \xF0\x9F\x8E\xAE!") << c.wideTitle;
    }
  }
}

TEST_F(StringMgrTest, KeysAreFoldedAndCommentsAwaitTheFirstKey) {
  ASSERT_EQ(Parse("# comment line\n\n\t  Menu_Title\n   Main menu  \n"), 1);
  EXPECT_EQ(mgr->GetNumStrings(), 1u);
  EXPECT_EQ(Narrow("menu_title"), "Main menu  ");
  EXPECT_STREQ(mgr->GetString(Id("unknown")), "");
  EXPECT_EQ(mgr->GetString(Id("unknown"))[1], '\0');  // empty for 16-bit readers too
}

TEST_F(StringMgrTest, ASecondFileReplacesEqualKeysAndKeepsTheOthers) {
  ASSERT_EQ(Parse("a\nfirst a\nb\nfirst b\n"), 1);
  const u32 used = mgr->GetHeap()->used;
  ASSERT_EQ(Parse("a\nfirst a\nb\nfirst b\n"), 1);
  EXPECT_EQ(mgr->GetHeap()->used, used);  // replaced texts are freed
  ASSERT_EQ(Parse("B\nsecond b\n"), 1);
  EXPECT_EQ(Narrow("a"), "first a");
  EXPECT_EQ(Narrow("b"), "second b");
}

// Outside input: a file that cannot be read whole is refused, with a message
// naming it, before any text is stored.
TEST_F(StringMgrTest, MalformedFilesAreRefusedWhole) {
  std::vector<u8> binary = SampleFile().Binary();
  std::vector<u8> cutBinary(binary.begin(), binary.end() - 3);
  std::vector<u8> cutHeader(binary.begin(), binary.begin() + 4 + 5);
  std::vector<u8> hugeCount = binary;
  hugeCount[8] = 0xFF;  // the first record's byte count
  std::vector<u8> unterminated = binary;  // the first text's terminator damaged
  const u32 firstCount = u32{binary[8]} << 24 | u32{binary[9]} << 16 | u32{binary[10]} << 8 | binary[11];
  unterminated[12 + firstCount - 1] = 'x';
  std::vector<u8> oddUtf16 = SampleFile().Utf16();
  oddUtf16.pop_back();
  const std::string longLine = "key\n" + std::string(StringMgr::kLineSize, 'x') + "\nok\nok\n";
  const std::string longKey = std::string(StringMgr::kMaxKeyLength + 1, 'k') + "\ntext\nok\nok\n";
  const struct {
    const char* what;
    std::vector<u8> bytes;
    bool binary;
  } cases[] = {
      {"binary cut in a text", cutBinary, true},
      {"binary cut in a header", cutHeader, true},
      {"byte count past the end", hugeCount, true},
      {"not a binary file", {'a', '\n', 'b'}, true},
      {"binary text without its terminator", unterminated, true},
      {"odd UTF-16", oddUtf16, false},
      {"line too long", {longLine.begin(), longLine.end()}, false},
      {"key too long", {longKey.begin(), longKey.end()}, false},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.binary ? Load(c.bytes) : Parse(c.bytes), 0) << c.what;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("wiistrus.txt refused"), std::string::npos) << c.what;
    EXPECT_EQ(mgr->GetNumStrings(), 0u) << c.what;
  }
  // The longest line and key that fit are read.
  // Appended rather than a chain of + on temporaries, which GCC 12 at -O2
  // warns about falsely (-Warray-bounds inside the inlined string copy).
  std::string fits(StringMgr::kMaxKeyLength, 'k');
  fits.append("\n").append(StringMgr::kLineSize - 1, 'x').append("\n");
  EXPECT_EQ(Parse(fits), 1);
  EXPECT_EQ(mgr->GetNumStrings(), 1u);
}

// A file cut short after a key line still gives its other texts, and the key
// without its text is named in the log with its line; a whole file, whose
// last text is empty, says nothing.
TEST_F(StringMgrTest, AKeyLineWithoutItsTextAtTheEndIsReported) {
  discwriter::StringFileWriter whole;
  whole.Add("a", "first");
  whole.Add("Last_Key", "");
  const std::vector<u8> wide = whole.Utf16();
  const std::vector<u8> cutWide(wide.begin(), wide.end() - 6);  // " " CR LF of the last text
  auto eightBit = [](const std::string& text) { return std::vector<u8>(text.begin(), text.end()); };
  const struct {
    const char* what;
    std::vector<u8> bytes;
    bool cut;
  } cases[] = {
      {"8-bit, the last line ended", eightBit("a\nfirst\nLast_Key\n"), true},
      {"8-bit, the last line not ended", eightBit("a\nfirst\nLast_Key"), true},
      {"UTF-16", cutWide, true},
      {"8-bit, whole", whole.Text8(), false},
      {"UTF-16, whole", wide, false},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse(c.bytes), 1) << c.what;
    const std::string log = testing::internal::GetCapturedStderr();
    const bool reported =
        log.find("wiistrus.txt is cut short: key \"last_key\" (line 3) has no text line") != std::string::npos;
    EXPECT_EQ(reported, c.cut) << c.what << "\n" << log;
    EXPECT_EQ(Unicode("a"), u"first") << c.what;
    EXPECT_EQ(Unicode("last_key"), u"") << c.what;
  }
}

TEST_F(StringMgrTest, AFullTableDropsNewKeysWithAMessage) {
  delete mgr;
  mgr = new StringMgr(16, 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Parse("a\n1\nb\n2\nc\n3\na\n4\n"), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("key 0x"), std::string::npos);
  EXPECT_EQ(mgr->GetNumStrings(), 2u);
  EXPECT_EQ(Narrow("a"), "4");
  EXPECT_EQ(Narrow("c"), "");
}

// The 16-bit form of a text is written into a buffer of a given size, never
// past it (the conversion the database uses instead of mbstowcs).
TEST_F(StringMgrTest, UnicodeConversionIsBoundedAndDecodesUtf8OrLatin1) {
  const struct {
    const char* in;
    std::u16string out;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"caf\xE9", u"caf\u00E9"},                    // not UTF-8: a Latin-1 byte
      {"\xE3\x81\x82", u"\u3042"},                  // three-byte sequence
      {"\xF0\x9F\x8E\xAE", u"\xD83C\xDFAE"},        // a surrogate pair
      {"\xC0\xAF", u"\u00C0\u00AF"},                // overlong: bytes as they are
      {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},      // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) {
    char16_t out[16];
    const u32 n = StringMgr::ToUtf16(c.in, reinterpret_cast<u16*>(out), 16);
    EXPECT_EQ(std::u16string(out, n), c.out) << c.in;
    EXPECT_EQ(out[n], u'\0');
  }
  char16_t out[4] = {u'?', u'?', u'?', u'?'};
  EXPECT_EQ(StringMgr::ToUtf16("abcdef", reinterpret_cast<u16*>(out), 3), 2u);
  EXPECT_EQ(std::u16string(out, 3), std::u16string(u"ab\0", 3));
  EXPECT_EQ(out[3], u'?');
  EXPECT_EQ(StringMgr::ToUtf16("\xF0\x9F\x8E\xAE", reinterpret_cast<u16*>(out), 2), 0u);  // a pair never splits

  ASSERT_EQ(Parse(SampleFile().Utf16()), 1);
  EXPECT_EQ(mgr->GetStringUnicode(Id("menu_title"), reinterpret_cast<u16*>(out), 4), 3u);
  EXPECT_EQ(std::u16string(out, 3), u"Wel");
  EXPECT_EQ(out[3], u'\0');
}

}  // namespace
