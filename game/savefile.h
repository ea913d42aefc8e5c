// The game's files in flash memory: their names, the blank contents a file is
// reserved with, the banner built from the "mcmgr_wii" record, and the checks
// a game file passes before anything it holds is used.
//
// On flash a game file's checksum word is the payload's CRC-32 (as the game
// state writes and checks it) XOR the CRC-32 of the file's own name, so that a
// file copied over another slot's fails the game state's checksum check in
// that slot. Its header's name and clock are checked before they are shown.
#pragma once

#include "game/savegamehdr.h"
#include "host/nandbanner.h"
#include "host/types.h"

constexpr u32 SAVEFILE_SLOTS = 4;
constexpr u8 SAVEFILE_BLANK_BYTE = 0xDD;
extern const char kSaveBannerFileName[];   // "banner.bin"
extern const char kSaveGlobalsFileName[];  // "globals.dat"

// "game1.dat" to "game4.dat" for slots 0 to 3, into a buffer of 16; false
// for a slot outside the four.
bool SaveFile_GameFileName(u32 slot, char* name);

// A reserved or blanked file: size bytes of 0xDD, with a fresh header over the
// first 64 of a game file.
void SaveFile_FillBlank(void* file, u32 size, bool gameFile);

// Seals a game payload for its slot before it is written, and unseals what was
// read from a slot before the game state checks it (the same XOR both ways).
void SaveFile_SealForSlot(SaveGameHdr* header, u32 slot);
inline void SaveFile_UnsealFromSlot(SaveGameHdr* header, u32 slot) { SaveFile_SealForSlot(header, slot); }

// Checks a header read from flash and makes it safe to show: the name ends in
// a zero within its 12 bytes, and a clock outside its ranges is set back to
// the blank header's. False when something had to be mended (the header was
// damaged).
bool SaveGameHdr_Check(SaveGameHdr* header);

// A game file read from a slot: true when it has the game payload's size; its
// header is then made safe to show and unsealed for the game state's checks.
bool SaveFile_OpenGameFile(void* file, u32 size, u32 slot);

// The icons and their speed codes of the banner: iconCount (1 to 8) images
// of the icon texture, each icon's two speed bits from iconSpeed, and the two
// bits after the last icon cleared to end the animation there.
void SaveFile_SetBannerIcons(NANDBanner* banner, const u8* const* iconImages, u32 iconCount, u32 iconSpeed);
