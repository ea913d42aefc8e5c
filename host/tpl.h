// Texture files of the console's texture library (TPL): a header, a table of
// images with their optional palettes, and the image data, all big-endian.
// Only what the save banner needs is read: an image's size, format and data.
//
// Every offset and size is checked against the file before it is used: a
// file that does not hold its table or an image's data whole is refused.
#pragma once

#include "host/types.h"

constexpr u32 TPL_MAGIC = 0x0020AF30;

// Image formats and the size of their 4x4 / 8x4 / 8x8 tiles.
enum TPLFormat : u32 {
  TPL_I4 = 0,
  TPL_I8 = 1,
  TPL_IA4 = 2,
  TPL_IA8 = 3,
  TPL_RGB565 = 4,
  TPL_RGB5A3 = 5,
  TPL_RGBA8 = 6,
  TPL_CI4 = 8,
  TPL_CI8 = 9,
  TPL_CI14X2 = 10,
  TPL_CMPR = 14,
};

struct TPLImage {
  u16 width;
  u16 height;
  u32 format;
  const u8* data;  // inside the file
  u32 dataSize;    // the bytes of the tiled image
};

// The bytes of a w x h image of the format, tiles padded; 0 for a format this
// reader does not know.
u32 TPL_ImageSize(u32 format, u32 width, u32 height);

// The number of images, or -1 when the file is not a texture file that holds
// its image table whole.
s32 TPLBind(const void* file, u32 size);

// Image `index` of the file; false when there is none or it does not lie
// whole inside the file.
bool TPLGet(const void* file, u32 size, u32 index, TPLImage* out);
