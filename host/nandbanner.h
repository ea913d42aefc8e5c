// The banner file that the console's data-management screen shows for a
// title's save data: a header, a title and a comment line, the banner image
// and up to eight animated icons (big-endian, as in the file).
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 NAND_BANNER_TEXT_LENGTH = 32;  // UTF-16 characters of each line
constexpr u32 NAND_BANNER_IMAGE_SIZE = 24576;
constexpr u32 NAND_BANNER_ICON_SIZE = 4608;
constexpr u32 NAND_BANNER_ICON_MAX = 8;

struct NANDBanner {
  char signature[4];  // "WIBN"
  be_u32 flags;
  be_u16 iconSpeed;  // two bits an icon: bits 2i and 2i + 1 for icon i
  u8 reserved[22];
  be_u16 title[NAND_BANNER_TEXT_LENGTH];
  be_u16 comment[NAND_BANNER_TEXT_LENGTH];
  u8 bannerImage[NAND_BANNER_IMAGE_SIZE];
  u8 iconImages[NAND_BANNER_ICON_MAX][NAND_BANNER_ICON_SIZE];
};
static_assert(sizeof(NANDBanner) == 61600);
static_assert(offsetof(NANDBanner, title) == 32 && offsetof(NANDBanner, comment) == 96 &&
              offsetof(NANDBanner, bannerImage) == 160 && offsetof(NANDBanner, iconImages) == 24736);

// Clears the banner and writes its signature, flags and the two lines (each
// up to 32 characters, cut at a zero; null for an empty line).
void NANDInitBanner(NANDBanner* banner, u32 flags, const u16* title, const u16* comment);
