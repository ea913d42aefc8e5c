/*
 * Resets a save header to that of an unused slot, building the default time as a RealClock and
 * then converting it.
 */
#include "game/savegamehdr.h"

#include <cstring>

void SaveGameHdr_Init(SaveGameHdr* header) {
  header->checksum = 0;
  header->saveNameId = 0;
  RealClock clock;
  RealClock_Set(&clock, 2004, 11, 1, 0, 0, 0);
  SaveGameClock_Set(&header->clock, &clock);
  std::memset(header->name, 0, sizeof header->name);
  header->descriptionId = 0;
  header->used = 0;
}

// Copies word by word so each be_s32 stores big-endian; a raw copy would keep the host's byte
// order.
void SaveGameClock_Set(SaveGameClock* out, const RealClock* clock) {
  out->second = clock->second;
  out->minute = clock->minute;
  out->hour = clock->hour;
  out->day = clock->day;
  out->month = clock->month;
  out->year = clock->year;
  out->dayOfWeek = clock->dayOfWeek;
  out->dayOfYear = clock->dayOfYear;
  out->tickAccumulator = clock->tickAccumulator;
}
