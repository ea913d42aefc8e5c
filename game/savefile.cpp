/*
 * Names, fills, seals and checks save files in buffers the caller owns, and keeps no state between
 * calls. A save is sealed once its payload is complete. A load takes the reverse path through
 * SaveFile_OpenGameFile: size, header, then the seal, which leaves the payload to the game state's
 * own checks.
 */
#include "game/savefile.h"

#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "game/gamestate.h"
#include "host/os.h"

const char kSaveBannerFileName[] = "banner.bin";
const char kSaveGlobalsFileName[] = "globals.dat";

bool SaveFile_GameFileName(u32 slot, char* name) {
  if (slot >= SAVEFILE_SLOTS) return false;
  std::snprintf(name, 16, "%s%u%s", "game", slot + 1, ".dat");
  return true;
}

void SaveFile_FillBlank(void* file, u32 size, bool gameFile) {
  std::memset(file, SAVEFILE_BLANK_BYTE, size);
  // Comes after the fill, which would otherwise overwrite the header; a buffer too small for one
  // keeps only the fill.
  if (gameFile && size >= sizeof(SaveGameHdr)) SaveGameHdr_Init(static_cast<SaveGameHdr*>(file));
}

void SaveFile_SealForSlot(SaveGameHdr* header, u32 slot) {
  char name[16] = {};
  if (!SaveFile_GameFileName(slot, name)) return;
  // Sealing twice cancels out. A slot 0 file opened as slot 1 keeps both names' CRCs in its
  // checksum, so it no longer matches.
  header->checksum = header->checksum.get() ^ Halvoran::Crc32(name, false).Value();
}

namespace {

bool InRange(s32 value, s32 low, s32 high) { return value >= low && value <= high; }

bool ClockIsSound(const SaveGameClock& c) {
  return InRange(c.second, 0, 59) && InRange(c.minute, 0, 59) && InRange(c.hour, 0, 23) && InRange(c.day, 1, 31) &&
         InRange(c.month, 1, 12) && InRange(c.year, 1900, 9999) && InRange(c.dayOfWeek, 0, 6) &&
         InRange(c.dayOfYear, 0, 366) && c.tickAccumulator.get() >= 0;
}

}  // namespace

bool SaveGameHdr_Check(SaveGameHdr* header) {
  bool sound = true;
  if (std::memchr(header->name, 0, sizeof header->name) == nullptr) {
    header->name[sizeof header->name - 1] = 0;
    sound = false;
  }
  if (!ClockIsSound(header->clock)) {
    SaveGameHdr blank;
    SaveGameHdr_Init(&blank);
    // One field out of range replaces the whole clock, so no mix of old and blank fields remains.
    header->clock = blank.clock;
    sound = false;
  }
  return sound;
}

bool SaveFile_OpenGameFile(void* file, u32 size, u32 slot) {
  char name[16] = {};
  if (!SaveFile_GameFileName(slot, name)) return false;
  // Must precede the cast below: a shorter buffer could end inside the header.
  if (size != sizeof(GameSavePayload)) {
    OSReportDetail("SaveFile: %s holds %u bytes, not %u; refused\n", name, size,
                   static_cast<u32>(sizeof(GameSavePayload)));
    return false;
  }
  // The header is not under the checksum: what it shows is mended, and the
  // payload's own checks decide whether the game is taken.
  auto* header = static_cast<SaveGameHdr*>(file);
  if (!SaveGameHdr_Check(header)) OSReport("SaveFile: the header of %s was damaged and is mended\n", name);
  SaveFile_UnsealFromSlot(header, slot);
  return true;
}

void SaveFile_SetBannerIcons(NANDBanner* banner, const u8* const* iconImages, u32 iconCount, u32 iconSpeed) {
  if (iconCount > NAND_BANNER_ICON_MAX) iconCount = NAND_BANNER_ICON_MAX;
  u32 speeds = banner->iconSpeed;
  for (u32 i = 0; i < iconCount; ++i) {
    std::memcpy(banner->iconImages[i], iconImages[i], NAND_BANNER_ICON_SIZE);
    // Clears the icon's old code before the OR: icon 2 owns bits 4 and 5, mask 0x30.
    speeds &= ~(3u << (2 * i));
    speeds |= (iconSpeed & 3u) << (2 * i);  // a two-bit code: a wider word would set other icons' bits
  }
  // Three icons clear bits 6 and 7; a full set has no following pair.
  if (iconCount < NAND_BANNER_ICON_MAX) speeds &= ~(3u << (2 * iconCount));
  banner->iconSpeed = static_cast<u16>(speeds);
}
