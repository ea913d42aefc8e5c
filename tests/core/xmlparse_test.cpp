/*
 * Feeds short XML texts to the row reader and checks what it leaves in the shared XML state. Each
 * Row call loads one row and updates the tag, rowId, depth, line and end fields; the XML_Tag
 * getters then look values up in that current row, so a row must be read before a value is asked
 * for. Keyword tables, when given, turn a tag into a rowId. The later tests use numbers that do
 * not fit, oversized rows, stray NULs and unfinished texts, where values are refused or cut and
 * the reader still reaches the end.
 */
#include "core/xmlparse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The reader works over a buffer without a terminator, exactly as large as
// the text, so that AddressSanitizer reports any read past its end.
class Reader {
 public:
  explicit Reader(const std::string& text) : mText(text.begin(), text.end()) {
    XML_Init(&mXml, 1.0f, mText.data(), static_cast<int>(mText.size()));
  }
  XML* operator->() { return &mXml; }
  XML* get() { return &mXml; }
  void Row(const XMLKeyword* keywords = nullptr) { XML_GetRow(&mXml, keywords); }

 private:
  // Holds the bytes mXml reads from: XML_Init gets only a pointer and a size, so this vector must
  // stay alive and unchanged while rows are read.
  std::vector<char> mText;
  XML mXml;
};

// XML_ID_END closes the table. A closing tag needs an entry of its own, slash included; "/Player"
// has none, which the nesting test relies on.
const XMLKeyword kKeywords[] = {
    {1, "descriptors"}, {2, "/descriptors"}, {3, "Player"}, {XML_ID_END, nullptr},
};

TEST(XmlRowReader, SelfClosingRowIsTheLastAndStillValid) {
  Reader xml("  <player name=\"hero\" speed=\"2.5\"/>  \n");
  xml.Row(kKeywords);
  EXPECT_EQ(xml->opens, 1);
  EXPECT_EQ(xml->closes, 1);
  EXPECT_EQ(xml->depth, 0);
  // Only blanks follow the row, so end is set together with the last row and not by a further,
  // empty one.
  EXPECT_EQ(xml->end, 1);
  EXPECT_EQ(xml->rowId, 3);  // keywords are matched without regard to case
  EXPECT_STREQ(xml->tag, "player");
  float speed;
  EXPECT_EQ(XML_Tag1f(xml.get(), "SPEED", &speed), 1);
  EXPECT_FLOAT_EQ(speed, 2.5f);
  EXPECT_EQ(xml->line, 1);
}

TEST(XmlRowReader, SectionsNestAndClosingRowsAreLookedUpWithTheirSlash) {
  Reader xml("<descriptors>\n<Player name=\"a\">\n</Player>\n</descriptors>");
  xml.Row(kKeywords);
  EXPECT_EQ(xml->rowId, 1);
  EXPECT_EQ(xml->depth, 1);
  xml.Row(kKeywords);
  EXPECT_EQ(xml->rowId, 3);
  EXPECT_EQ(xml->depth, 2);
  xml.Row(kKeywords);
  EXPECT_STREQ(xml->tag, "/Player");
  // The missing keyword costs only the id: depth still falls from 2 to 1.
  EXPECT_EQ(xml->rowId, XML_ID_UNKNOWN);
  EXPECT_EQ(xml->depth, 1);
  xml.Row(kKeywords);
  EXPECT_STREQ(xml->tag, "/descriptors");
  EXPECT_EQ(xml->rowId, 2);
  EXPECT_EQ(xml->depth, 0);
  EXPECT_EQ(xml->end, 1);
}

TEST(XmlRowReader, QuotedValuesKeepTagEndsAndBlanks) {
  Reader xml("<a text=\"x > y </b> z\" other='1' />");
  xml.Row();
  char text[64];
  ASSERT_EQ(XML_Tag1z(xml.get(), "text", text, false), 1);
  EXPECT_STREQ(text, "x > y </b> z");
  // Only the row's own "/>" counts; the "</b>" inside the quotes does not.
  EXPECT_EQ(xml->closes, 1);
  int other;
  EXPECT_EQ(XML_Tag1i(xml.get(), "other", &other), 1);
  EXPECT_EQ(other, 1);
}

TEST(XmlRowReader, CommentsAndDeclarationsArePassedOverAndCounted) {
  Reader xml("<?xml version=\"1.0\"?>\n<!-- one\ntwo\n--> <a/>\n<!-- last -->");
  xml.Row();
  EXPECT_EQ(xml->declaration, 1);
  EXPECT_EQ(xml->opens, 0);
  xml.Row();
  EXPECT_STREQ(xml->tag, "a");
  // The count is of line ends passed, including those after the row: three before <a/> and the one
  // behind it make 4.
  EXPECT_EQ(xml->line, 4);
  EXPECT_EQ(xml->end, 0);
  xml.Row();  // only the comment is left: an empty last row
  EXPECT_EQ(xml->end, 1);
  EXPECT_EQ(xml->opens, 0);
  EXPECT_EQ(xml->rowId, XML_ID_UNKNOWN);
}

TEST(XmlRowReader, ValuesComeFromAttributesThenContent) {
  Reader xml("<size>42 </size>\n<block>width=3 height = \"4\"</block>");
  xml.Row();
  int size;
  EXPECT_EQ(XML_Tag1i(xml.get(), "size", &size), 1);  // the key is the tag: the content is the value
  EXPECT_EQ(size, 42);
  // Two reads are needed: the first takes </size>, the second <block> together with its content.
  xml.Row();
  xml.Row();
  int width, height;
  EXPECT_EQ(XML_Tag1i(xml.get(), "width", &width), 1);
  EXPECT_EQ(XML_Tag1i(xml.get(), "height", &height), 1);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 4);
}

TEST(XmlRowReader, GettersResetTheirOutputs) {
  Reader xml("<a on=\"TRUE\" two=\"2\" ints=\"5 6\" floats=\"1.5\" shorts=\"7 8 9\"/>");
  xml.Row();
  int b = 9;
  EXPECT_EQ(XML_Tag1b(xml.get(), "on", &b), 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(XML_Tag1b(xml.get(), "two", &b), 1);
  // A key that is present returns 1 even when its text is no boolean; "2" then reads as 0.
  EXPECT_EQ(b, 0);
  EXPECT_EQ(XML_Tag1b(xml.get(), "missing", &b), 0);
  EXPECT_EQ(b, 0);

  int i0 = 1, i1 = 1, i2 = 1, i3 = 1;
  EXPECT_EQ(XML_Tag4i(xml.get(), "missing", &i0, &i1, &i2, &i3), 0);
  EXPECT_EQ(i0, 0);  // only the first output is reset
  EXPECT_EQ(i1, 1);
  EXPECT_EQ(XML_Tag4i(xml.get(), "ints", &i0, &i1, &i2, &i3), 1);
  EXPECT_EQ(i0, 5);
  EXPECT_EQ(i1, 6);
  EXPECT_EQ(i2, 1);  // missing trailing numbers keep their values

  float x = 9, y = 9, z = 9;
  EXPECT_EQ(XML_Tag3f(xml.get(), "floats", &x, &y, &z), 1);
  EXPECT_FLOAT_EQ(x, 1.5f);
  // Unlike XML_Tag4i, which leaves missing trailing numbers alone, XML_Tag3f sets them to 0: y was
  // 9 before the call.
  EXPECT_FLOAT_EQ(y, 0.0f);
  short s0, s1, s2;
  EXPECT_EQ(XML_Tag3s(xml.get(), "shorts", &s0, &s1, &s2), 1);
  EXPECT_EQ(s2, 9);
  char text[8] = "junk";
  EXPECT_EQ(XML_Tag1z(xml.get(), "missing", text, true), 0);
  EXPECT_STREQ(text, "");
}

// A number that does not fit its output (the C library would wrap it) or is
// not finite never reaches the caller: the value reads as missing and the
// reader notes the first such key and its line.
TEST(XmlRowReader, NumbersThatDoNotFitTheirOutputAreRefused) {
  // "big" is one above the largest int and "edge" is exactly the smallest, so both sides of the
  // limit are covered.
  Reader xml("\n<a i=\"-99999999999\" big=\"2147483648\" edge=\"-2147483648\" nan=\"nan\" inf=\"-inf\" "
             "huge=\"1e39\" tiny=\"1e-50\" v=\"1 nan 3\" s=\"1 2 40000\" c=\"0 0 0 99999999999\"/>");
  xml.Row();
  EXPECT_EQ(xml->unfit, 0);
  int i = 7;
  float f = 7;
  float v[3] = {7, 7, 7};
  short s[3] = {7, 7, 7};
  int c[4] = {7, 7, 7, 7};
  EXPECT_EQ(XML_Tag1i(xml.get(), "edge", &i), 1);
  EXPECT_EQ(i, -2147483647 - 1);
  EXPECT_EQ(XML_Tag1f(xml.get(), "tiny", &f), 1);  // underflows to a finite 0
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(xml->unfit, 0);
  for (const char* key : {"i", "big"}) {
    EXPECT_EQ(XML_Tag1i(xml.get(), key, &i), 0) << key;
    EXPECT_EQ(i, 0) << key;
  }
  for (const char* key : {"nan", "inf", "huge"}) {
    EXPECT_EQ(XML_Tag1f(xml.get(), key, &f), 0) << key;
    EXPECT_EQ(f, 0.0f) << key;
  }
  // One bad number refuses the whole group: v[0] becomes 0 although its own text, "1", is fine.
  EXPECT_EQ(XML_Tag3f(xml.get(), "v", &v[0], &v[1], &v[2]), 0);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(XML_Tag3s(xml.get(), "s", &s[0], &s[1], &s[2]), 0);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(XML_Tag4i(xml.get(), "c", &c[0], &c[1], &c[2], &c[3]), 0);
  // Refusal resets the outputs as a missing key does, so XML_Tag4i clears the first and the fourth
  // keeps its 7.
  EXPECT_EQ(c[3], 7);
  // A flag and not a count: several values have been refused by now.
  EXPECT_EQ(xml->unfit, 1);
  EXPECT_EQ(xml->unfitLine, 1);
  EXPECT_STREQ(xml->unfitKey, "i");
}

TEST(XmlRowReader, SkipSectionPassesOverNestedRows) {
  Reader xml("<outer>\n<inner>\n<leaf/>\n</inner>\n</outer>\n<next/>");
  xml.Row();
  // Starts from the opening row just read and stops with the matching closing row as the current
  // one, so the next read gives the row after the section.
  XML_SkipSection(xml.get());
  EXPECT_STREQ(xml->tag, "/outer");
  xml.Row();
  EXPECT_STREQ(xml->tag, "next");
}

TEST(XmlRowReader, LowerCaseFlagLowersTheWholeRow) {
  Reader xml("<Tag Name=\"MiXed\"/>");
  // Must be set before the read, because the row is lowered as it is loaded.
  xml->flags = XML_FLAG_LOWERCASE;
  xml.Row();
  char name[16];
  XML_Tag1z(xml.get(), "name", name, false);
  EXPECT_STREQ(name, "mixed");
  EXPECT_STREQ(xml->tag, "tag");
}

TEST(XmlRowReader, KeywordThatMatchesAnything) {
  const XMLKeyword any[] = {{5, "known"}, {XML_ID_ANY, nullptr}, {XML_ID_END, nullptr}};
  Reader xml("<other/>");
  xml.Row(any);
  EXPECT_EQ(xml->rowId, XML_ID_ANY);
}

// Outside input: oversized rows and values are cut and noted, the reader
// stays in step with the text, and stray text or NULs never stall it.
TEST(XmlRowReader, OversizedRowsAreCutAndTheReaderMovesOn) {
  const std::string longValue(5000, 'v');
  Reader xml("<a value=\"" + longValue + "\"/>\n<b/>");
  xml.Row();
  EXPECT_EQ(xml->overflow, 1);
  // One byte of the row buffer goes to the terminator.
  EXPECT_EQ(std::string(xml->row).size(), static_cast<size_t>(XML_ROW_SIZE - 1));
  xml.Row();
  EXPECT_STREQ(xml->tag, "b");
  EXPECT_EQ(xml->end, 1);
}

TEST(XmlRowReader, OversizedValuesAreCutToTheGetterBuffer) {
  Reader xml("<a value=\"" + std::string(2000, 'v') + "\"/>");
  xml.Row();
  EXPECT_EQ(xml->overflow, 0);
  // The getter is given no size, so a caller's buffer must hold XML_VALUE_SIZE bytes; the extra
  // 100 show that the cut comes from the getter's own limit.
  char value[XML_VALUE_SIZE + 100];
  EXPECT_EQ(XML_Tag1z(xml.get(), "value", value, false), 1);
  EXPECT_EQ(std::string(value).size(), static_cast<size_t>(XML_VALUE_SIZE - 1));
  EXPECT_EQ(xml->overflow, 1);
}

TEST(XmlRowReader, StrayTextAndNulsArePassedOver) {
  // The length 27 is passed because a string built from a plain literal would stop at the first
  // NUL. The second NUL lands inside the quoted value of b.
  const std::string text = std::string("junk <a/> more\0junk <b x=\"1", 27) + std::string("\0", 1) + "\"/>";
  Reader xml(text);
  std::vector<std::string> tags;
  // The bound of ten reads makes a reader that stalls fail the check on end instead of hanging the
  // test.
  for (int i = 0; i < 10 && !xml->end; ++i) {
    xml.Row();
    tags.push_back(xml->tag);
  }
  EXPECT_TRUE(xml->end);
  ASSERT_GE(tags.size(), 2u);
  EXPECT_EQ(tags[0], "a");
  EXPECT_EQ(tags[1], "b");
}

TEST(XmlRowReader, UnterminatedTextsEndCleanly) {
  for (const char* text : {"<", "<a", "<a b=\"", "</", "<!--", "<a>text", "/", "?"}) {
    Reader xml(text);
    for (int i = 0; i < 10 && !xml->end; ++i) xml.Row();
    EXPECT_TRUE(xml->end) << text;
  }
}

}  // namespace
