/*
 * Checks the calendar arithmetic and the clock that builds on it. Dates go to Julian day numbers
 * and back, and a RealClock is set, advanced by ticks across second, minute and midnight borders,
 * copied, and read from the system. The clock tests set a date first and then feed ticks to
 * RealClock_Update, which keeps the part of a second left over for the next call. The expected
 * values are written out in tables or worked out beside the call.
 */
#include "core/date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "core/sniptime.h"

namespace {

struct Date {
  int year, month, day;
  bool operator==(const Date&) const = default;
};

// Lets googletest print a readable date when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Date& d) {
  return os << d.year << "-" << d.month << "-" << d.day;
}

Date DateOf(const RealClock& c) { return {c.year, c.month, c.day}; }

TEST(Date, LeapYears) {
  EXPECT_TRUE(Date_IsLeapYear(2004));
  // 2000 divides by 400 and keeps its leap day, while 1900 divides only by 100 and has none.
  EXPECT_TRUE(Date_IsLeapYear(2000));
  EXPECT_FALSE(Date_IsLeapYear(1900));
  EXPECT_FALSE(Date_IsLeapYear(2005));
}

TEST(Date, JulianDayNumbersRoundTripAcrossTheGregorianReform) {
  struct Case {
    Date date;
    int julian;
  } cases[] = {
      {{2000, 1, 1}, 2451545},   {{2004, 11, 1}, 2453311}, {{1970, 1, 1}, 2440588},
      {{1582, 10, 15}, 2299161}, {{1582, 10, 4}, 2299160},  // the day before the reform
      {{1, 1, 1}, 1721424},      {{2100, 3, 1}, 2488129},
  };
  for (const Case& c : cases) {
    // julday takes month, day, year, unlike the year-first order of Date. The reform dropped ten
    // dates, so 4 and 15 October 1582 have consecutive numbers.
    EXPECT_EQ(julday(c.date.month, c.date.day, c.date.year), c.julian) << c.date;
    Date back{};
    calcdat(c.julian, &back.month, &back.day, &back.year);
    EXPECT_EQ(back, c.date);
  }
}

TEST(RealClock, SetComputesDayOfWeekAndYear) {
  struct Case {
    Date date;
    // The week counts from 0 for Sunday, the year from 1: 1 November 2004 follows 305 days, so it
    // is day 306.
    int dayOfWeek, dayOfYear;
  } cases[] = {
      {{2004, 11, 1}, 1, 306},   // the default save date: a Monday, leap year
      {{2005, 11, 1}, 2, 305},   {{2000, 3, 1}, 3, 61},  {{1900, 3, 1}, 4, 60},
      {{2004, 12, 31}, 5, 366},  {{2023, 1, 1}, 0, 1},
  };
  for (const Case& c : cases) {
    RealClock clock{};
    // Ticks left from earlier use must be cleared by the set, or the first second would come
    // early.
    clock.tickAccumulator = 99;
    RealClock_Set(&clock, c.date.year, c.date.month, c.date.day, 13, 14, 15);
    EXPECT_EQ(DateOf(clock), c.date);
    EXPECT_EQ(clock.dayOfWeek, c.dayOfWeek) << c.date;
    EXPECT_EQ(clock.dayOfYear, c.dayOfYear) << c.date;
    EXPECT_EQ(clock.hour, 13);
    EXPECT_EQ(clock.minute, 14);
    EXPECT_EQ(clock.second, 15);
    EXPECT_EQ(clock.tickAccumulator, 0);
  }
}

TEST(RealClock, SetWithAMonthOutsideTheYearReadsNoFurtherThanDecember) {
  RealClock clock{};
  RealClock_Set(&clock, 2004, 40, 1, 0, 0, 0);
  // The twelve months of 2004 add up to 366 days, and day 1 on top gives 367.
  EXPECT_EQ(clock.dayOfYear, 367);
}

TEST(RealClock, UpdateCountsWholeSecondsAndKeepsTheRest) {
  const u32 second = getPerformanceFrequency();
  RealClock clock{};
  RealClock_Set(&clock, 2004, 11, 1, 10, 0, 58);
  RealClock_Update(&clock, second - 1);
  EXPECT_EQ(clock.second, 58);
  EXPECT_EQ(clock.tickAccumulator, static_cast<int>(second - 1));
  // The held second - 1 ticks and these 2 * second + 1 make exactly three seconds, so 58 becomes
  // 61: one minute and one second, with no ticks left.
  RealClock_Update(&clock, 2 * second + 1);  // three seconds with what was held
  EXPECT_EQ(clock.second, 1);
  EXPECT_EQ(clock.minute, 1);
  EXPECT_EQ(clock.tickAccumulator, 0);
}

TEST(RealClock, UpdateAcrossMidnightTurnsTheDate) {
  struct Case {
    Date before, after;
    int dayOfWeek, dayOfYear;
  } cases[] = {
      {{2004, 12, 31}, {2005, 1, 1}, 6, 1},
      {{2004, 2, 28}, {2004, 2, 29}, 0, 60},
      {{2004, 2, 29}, {2004, 3, 1}, 1, 61},
      {{1900, 2, 28}, {1900, 3, 1}, 4, 60},
      {{2004, 4, 30}, {2004, 5, 1}, 6, 122},
  };
  for (const Case& c : cases) {
    RealClock clock{};
    RealClock_Set(&clock, c.before.year, c.before.month, c.before.day, 23, 59, 59);
    // One second from 23:59:59 carries through the minute, hour and day, and also through month
    // and year where the date ends them.
    RealClock_Update(&clock, getPerformanceFrequency());
    EXPECT_EQ(DateOf(clock), c.after) << c.before;
    EXPECT_EQ(clock.hour, 0);
    EXPECT_EQ(clock.minute, 0);
    EXPECT_EQ(clock.second, 0);
    EXPECT_EQ(clock.dayOfWeek, c.dayOfWeek) << c.before;
    EXPECT_EQ(clock.dayOfYear, c.dayOfYear) << c.before;
  }
}

TEST(RealClock, LargestTickStepDoesNotOverflowTheAccumulator) {
  const u32 perSecond = getPerformanceFrequency();
  RealClock clock{};
  RealClock_Set(&clock, 2004, 11, 1, 0, 0, 0);
  RealClock_Update(&clock, perSecond - 1);
  RealClock_Update(&clock, 0xFFFFFFFFu);
  // The sum does not fit 32 bits, so the expected value is worked out in 64. The check below
  // leaves hours out and holds only while the total stays under an hour.
  const u64 total = u64{perSecond} - 1 + 0xFFFFFFFFu;
  EXPECT_EQ(clock.minute * 60 + clock.second, static_cast<int>(total / perSecond));
  EXPECT_EQ(clock.tickAccumulator, static_cast<int>(total % perSecond));
}

TEST(RealClock, CopyAndReadRTC) {
  RealClock now{};
  now.tickAccumulator = 5;
  RealClock_ReadRTC(&now);
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_EQ(now.tickAccumulator, 0);
  // Adding one to the day number makes Sunday 0: for 1 January 2000, 2451546 modulo 7 is 6, a
  // Saturday.
  EXPECT_EQ(now.dayOfWeek, (julday(now.month, now.day, now.year) + 1) % 7);

  RealClock copy{};
  RealClock_Copy(&copy, &now);
  EXPECT_EQ(std::memcmp(&copy, &now, sizeof(RealClock)), 0);
}

}  // namespace
