// The calendar clock: kept running by the system layer from the tick counter
// and stored in save headers.
#pragma once

#include "host/types.h"

struct RealClock {
  int second;
  int minute;
  int hour;
  int day;              // of the month, 1 to 31
  int month;            // 1 to 12
  int year;
  int dayOfWeek;        // 0 Sunday to 6 Saturday
  int dayOfYear;        // 1 to 366
  int tickAccumulator;  // console ticks not yet counted as a second
};
static_assert(sizeof(RealClock) == 36);

// Days of January to December; February has 29 in a leap year.
extern const int Date_vDaysInM[12];

// Divisible by 4 and not by 100, or divisible by 400.
bool Date_IsLeapYear(int year);

// Stores the date and time, computes the day of the week and of the year and
// clears the tick accumulator.
void RealClock_Set(RealClock* clock, int year, int month, int day, int hour, int minute, int second);
// Sets the clock from the host's local time.
void RealClock_ReadRTC(RealClock* clock);
// Advances the clock by console ticks (getPerformanceFrequency() a second).
void RealClock_Update(RealClock* clock, u32 ticks);
void RealClock_Copy(RealClock* to, const RealClock* from);

// The Julian day number of a date (month and day from 1), the Gregorian
// calendar from 15 October 1582 on.
int julday(int month, int day, int year);
// The calendar date of a Julian day number.
void calcdat(int julianDay, int* month, int* day, int* year);
