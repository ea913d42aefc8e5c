#include "core/date.h"

#include <cmath>
#include <ctime>

#include "core/sniptime.h"

const int Date_vDaysInM[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

// Julian day of the Gregorian reform, and the same date as d + 31 * (m + 12 * y).
constexpr int kGregorianJulianDay = 2299161;
constexpr int kGregorianDateKey = 15 + 31 * (10 + 12 * 1582);
static_assert(kGregorianDateKey == 588829);

int DayOfWeek(int julianDay) { return (julianDay + 1) % 7; }

int DayOfYear(int year, int month, int day) {
  int days = day;
  // A month past December counts the twelve months, never reading past the table.
  for (int m = 1; m < month && m <= 12; ++m) {
    days += Date_vDaysInM[m - 1];
    if (m == 2 && Date_IsLeapYear(year)) ++days;
  }
  return days;
}

void ComputeDerived(RealClock* clock) {
  clock->dayOfWeek = DayOfWeek(julday(clock->month, clock->day, clock->year));
  clock->dayOfYear = DayOfYear(clock->year, clock->month, clock->day);
}

}  // namespace

bool Date_IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int julday(int month, int day, int year) {
  int jy = year;
  if (jy < 0) ++jy;
  int jm;
  if (month > 2) {
    jm = month + 1;
  } else {
    --jy;
    jm = month + 13;
  }
  int j = static_cast<int>(std::floor(365.25 * jy) + std::floor(30.6001 * jm)) + day + 1720995;
  if (day + 31 * (month + 12 * year) >= kGregorianDateKey) {
    const int a = static_cast<int>(0.01 * jy);
    j += 2 - a + static_cast<int>(0.25 * a);
  }
  return j;
}

void calcdat(int julianDay, int* month, int* day, int* year) {
  int ja = julianDay;
  if (julianDay >= kGregorianJulianDay) {
    const int alpha = static_cast<int>((static_cast<double>(julianDay - 1867216) - 0.25) / 36524.25);
    ja = julianDay + 1 + alpha - static_cast<int>(0.25 * alpha);
  }
  const int jb = ja + 1524;
  const int jc = static_cast<int>(6680.0 + (static_cast<double>(jb - 2439870) - 122.1) / 365.25);
  const int jd = static_cast<int>(365 * jc + (0.25 * jc));
  const int je = static_cast<int>((jb - jd) / 30.6001);
  *day = jb - jd - static_cast<int>(30.6001 * je);
  *month = je - 1;
  if (*month > 12) *month -= 12;
  *year = jc - 4715;
  if (*month > 2) --*year;
  if (*year <= 0) --*year;
}

void RealClock_Set(RealClock* clock, int year, int month, int day, int hour, int minute, int second) {
  clock->second = second;
  clock->minute = minute;
  clock->hour = hour;
  clock->day = day;
  clock->month = month;
  clock->year = year;
  ComputeDerived(clock);
  clock->tickAccumulator = 0;
}

void RealClock_ReadRTC(RealClock* clock) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
    // No usable host time: the date the save layer uses for a fresh header.
    RealClock_Set(clock, 2004, 11, 1, 0, 0, 0);
    return;
  }
  RealClock_Set(clock, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
}

void RealClock_Update(RealClock* clock, u32 ticks) {
  const u64 perSecond = getPerformanceFrequency();
  // Summed in 64 bits: a long stall can hand over more ticks than the int
  // accumulator holds.
  const u64 held = clock->tickAccumulator > 0 ? static_cast<u64>(clock->tickAccumulator) : 0;
  const u64 pending = held + ticks;
  clock->second += static_cast<int>(pending / perSecond);
  clock->tickAccumulator = static_cast<int>(pending % perSecond);

  // The carries, by division so that a large step costs no more than a small one.
  if (clock->second >= 60) {
    clock->minute += clock->second / 60;
    clock->second %= 60;
  }
  if (clock->minute >= 60) {
    clock->hour += clock->minute / 60;
    clock->minute %= 60;
  }
  if (clock->hour >= 24) {
    const int days = clock->hour / 24;
    clock->hour %= 24;
    calcdat(julday(clock->month, clock->day, clock->year) + days, &clock->month, &clock->day,
            &clock->year);
    ComputeDerived(clock);
  }
}

void RealClock_Copy(RealClock* to, const RealClock* from) { *to = *from; }
