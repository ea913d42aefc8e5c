/*
 * Builds a banner with its signature, flags and two text lines; the images and icon speed stay
 * zero.
 */
#include "host/nandbanner.h"

#include <cstring>

namespace {

void CopyLine(be_u16* to, const u16* from) {
  // A full 32-character line gets no terminating zero.
  for (u32 i = 0; from != nullptr && i < NAND_BANNER_TEXT_LENGTH && from[i] != 0; ++i) to[i] = from[i];
}

}  // namespace

void NANDInitBanner(NANDBanner* banner, u32 flags, const u16* title, const u16* comment) {
  std::memset(static_cast<void*>(banner), 0, sizeof *banner);
  std::memcpy(banner->signature, "WIBN", 4);
  banner->flags = flags;
  CopyLine(banner->title, title);
  CopyLine(banner->comment, comment);
}
