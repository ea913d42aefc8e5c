// The 64-byte header at the start of every game save file (big-endian, as in
// the file): the checksum of the rest of the payload, what the slot shows on
// the load and save screens, and whether the slot holds a game.
#pragma once

#include <cstddef>

#include "core/date.h"
#include "host/bigendian.h"
#include "host/types.h"

// The clock of a save header: RealClock's nine words, big-endian.
struct SaveGameClock {
  be_s32 second;
  be_s32 minute;
  be_s32 hour;
  be_s32 day;
  be_s32 month;
  be_s32 year;
  be_s32 dayOfWeek;
  be_s32 dayOfYear;
  be_s32 tickAccumulator;
};
static_assert(sizeof(SaveGameClock) == sizeof(RealClock));

constexpr u32 SAVEGAMEHDR_NAME_SIZE = 12;  // up to 11 characters and a terminating zero

struct SaveGameHdr {
  be_u32 checksum;                   // CRC-32 of the payload after the header
  be_u32 saveNameId;                 // name id of the save's name text
  SaveGameClock clock;               // the real-time clock when it was saved
  char name[SAVEGAMEHDR_NAME_SIZE];  // the profile name
  be_u32 descriptionId;              // name id of the save's description text
  be_u32 used;                       // non-zero when the slot holds a game
};
static_assert(sizeof(SaveGameHdr) == 64);
static_assert(offsetof(SaveGameHdr, clock) == 8 && offsetof(SaveGameHdr, name) == 44 &&
              offsetof(SaveGameHdr, descriptionId) == 56 && offsetof(SaveGameHdr, used) == 60);

// Checksum 0, ids 0, the clock at 1 November 2004 00:00:00, the name all zero,
// not used.
void SaveGameHdr_Init(SaveGameHdr* header);

void SaveGameClock_Set(SaveGameClock* out, const RealClock* clock);
