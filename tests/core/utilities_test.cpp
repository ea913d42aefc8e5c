/*
 * Tests small helpers that share no state: bit fields parsed from and written to name tables,
 * response curves, 16-bit byte swapping and the performance counter. Most of them are driven by
 * tables of inputs with the expected results. The counter test replaces the running clock with a
 * manual one, so its ticks are exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/responsecurve.h"
#include "core/snipendian.h"
#include "core/snipstring.h"
#include "core/sniptime.h"
#include "host/ostime.h"

namespace {

// A name's index is its bit: a is 1, b is 2 and c is 4, so "a|c" gives 5.
const char* kNames[] = {"a", "b", "c"};

TEST(BitField, ParsesNamesSeparatedByBarsCommasAndBlanks) {
  struct Case {
    const char* text;
    int bits;
  } cases[] = {
      {"a|c", 5},         {"", 0},          {"C, A", 5},     {"||a,,\t b  ", 3},
      {"ab|d|a b", 3},    {"b|b|B", 2},     {"unknown", 0},  {"a|", 1},
  };
  // Empty pieces between separators add nothing, and a blank separates too: in "ab|d|a b" the
  // names ab and d are unknown, while a and b give 3. Repeating a name sets its bit once.
  for (const Case& c : cases) EXPECT_EQ(ParseBitField(c.text, kNames, 3), c.bits) << c.text;
  EXPECT_EQ(ParseBitField(nullptr, kNames, 3), 0);
  EXPECT_EQ(ParseBitField("c", kNames, 2), 0) << "names past count are not read";
}

TEST(BitField, FirstEqualNameCountsAndOnlyThirtyTwoNamesHaveBits) {
  const char* names[40] = {};
  for (int i = 0; i < 40; ++i) names[i] = "other";
  names[3] = "dup";
  names[5] = "DUP";
  names[31] = "top";
  names[35] = "beyond";
  // The comparison ignores case, so "dup" equals the names at 3 and 5, but only bit 3 is set.
  EXPECT_EQ(ParseBitField("dup", names, 40), 1 << 3);
  // Bit 31 is the sign bit of the int result, hence the comparison as unsigned.
  EXPECT_EQ(static_cast<unsigned>(ParseBitField("top", names, 40)), 0x80000000u);
  EXPECT_EQ(ParseBitField("beyond", names, 40), 0);
  names[1] = nullptr;  // gaps in a name table are skipped
  EXPECT_EQ(ParseBitField("dup", names, 40), 1 << 3);
}

TEST(BitField, ParsesValuesAgainstATable) {
  const int table[] = {7, 11, 7, 13};
  const int values[] = {13, 7, 99};
  // 13 stands at index 3 and 7 first at index 0, giving 8 + 1 = 9; the second 7 at index 2 sets no
  // bit, and 99 is not in the table.
  EXPECT_EQ(ParseBitField(values, 3, table, 4), (1 << 3) | (1 << 0));
  EXPECT_EQ(ParseBitField(values, 0, table, 4), 0);
}

TEST(BitField, WritesNamesOfSetBitsJoinedByBars) {
  char out[64];
  struct Case {
    int bits;
    int count;
    const char* text;
  } cases[] = {{5, 3, "a|c"}, {0, 3, ""}, {7, 3, "a|b|c"}, {~0, 3, "a|b|c"}, {4, 2, ""}};
  for (const Case& c : cases) {
    // The filler makes a missing terminator show up as trailing x characters.
    std::memset(out, 'x', sizeof(out));
    BitField2String(c.bits, out, kNames, c.count);
    EXPECT_STREQ(out, c.text) << c.bits;
    // Reading the text back gives the bits that have a name: ~0 with three names returns 7, and 4
    // with two names returns 0.
    EXPECT_EQ(ParseBitField(out, kNames, c.count), c.bits & ((1 << c.count) - 1));
  }
  const char* gappy[] = {"a", nullptr, "", "d"};
  BitField2String(15, out, gappy, 4);
  // Null and empty names leave no stray bar behind, although their bits are set.
  EXPECT_STREQ(out, "a|d");
}

TEST(BitField, SizedWriteStopsBeforeANameThatDoesNotFit) {
  char out[8];
  const char* names[] = {"one", "two", "three"};
  for (size_t size : {size_t{8}, size_t{7}, size_t{4}, size_t{3}, size_t{1}}) {
    std::memset(out, 'x', sizeof(out));
    BitField2String(7, out, size, names, 3);
    // "one|two" takes 7 characters and a terminator, so it needs 8 bytes; with 7 the bar and "two"
    // are both left out. "one" needs 4 bytes, and below that only the terminator is written.
    const std::string expected = size >= 8 ? "one|two" : size >= 4 ? "one" : "";
    EXPECT_EQ(std::string(out), expected) << size;
  }
}

TEST(ResponseCurve, InterpolatesBetweenKeysAndHoldsTheEnds) {
  // Each key is its x followed by its values, here (0, 10) and (1, 20). A NaN x gives the first
  // key's value.
  const float line[] = {0.0f, 10.0f, 1.0f, 20.0f};
  struct Case {
    float x, y;
  } cases[] = {{0.5f, 15.0f}, {-1.0f, 10.0f}, {2.0f, 20.0f}, {0.0f, 10.0f}, {1.0f, 20.0f},
               {std::numeric_limits<float>::quiet_NaN(), 10.0f}};
  for (const Case& c : cases) {
    float y = -1.0f;
    ResponseCurve_Eval(2, line, 1, c.x, &y);
    EXPECT_FLOAT_EQ(y, c.y) << c.x;
  }

  // Two values a key, a repeated x (a step) and a single-key curve.
  const float steps[] = {0.0f, 0.0f, 100.0f, 0.5f, 1.0f, 50.0f, 0.5f, 3.0f, 40.0f, 1.0f, 5.0f, 0.0f};
  float out[2];
  ResponseCurve_Eval(4, steps, 2, 0.25f, out);
  // 0.25 lies halfway between the keys at 0 and 0.5: 0 to 1 gives 0.5, and 100 to 50 gives 75.
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 75.0f);
  ResponseCurve_Eval(4, steps, 2, 0.5f, out);
  // Exactly on the step the earlier of the two keys counts, 1 and not 3; beyond it the later one
  // starts the next segment, so 0.75 gives 4, halfway from 3 to 5.
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  ResponseCurve_Eval(4, steps, 2, 0.75f, out);
  EXPECT_FLOAT_EQ(out[0], 4.0f);
  EXPECT_FLOAT_EQ(out[1], 20.0f);
  ResponseCurve_Eval(1, steps, 2, 0.25f, out);
  EXPECT_FLOAT_EQ(out[1], 100.0f);
}

TEST(Endian, FlipsEachSixteenBitValueInPlace) {
  u16 values[] = {0x1234, 0xFF00, 0x00AB, 0x5555};
  u16Array_FlipEndianess(values, 3);
  EXPECT_EQ(values[0], 0x3412);
  EXPECT_EQ(values[1], 0x00FF);
  EXPECT_EQ(values[2], 0xAB00);
  EXPECT_EQ(values[3], 0x5555) << "past count is untouched";
}

TEST(PerformanceCounter, IsTheConsoleTickCounterAndRate) {
  EXPECT_EQ(getPerformanceFrequency(), OS_TIMER_CLOCK);
  host::SetManualClock(true);
  // This is 16 ticks short of the 32-bit limit, so the second added below crosses it.
  host::SetManualTick(0xFFFFFFF0u);
  EXPECT_EQ(getPerformanceCounter(), 0xFFFFFFF0u);
  host::AdvanceManualClock(1.0);
  EXPECT_EQ(getPerformanceCounter() - 0xFFFFFFF0u, OS_TIMER_CLOCK);  // wraps; taken unsigned
}

}  // namespace
