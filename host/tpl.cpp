/*
 * Finds images inside a texture file held in memory, without copying them. TPLGet has TPLBind
 * check the header and table, follows the table entry to the image header, and works out the data
 * size from format and dimensions. The result points into the file's bytes, which must outlive it.
 */
#include "host/tpl.h"

#include <cstring>

namespace {

u32 ReadU32(const u8* p) { return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3]; }
u16 ReadU16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

constexpr u32 kHeaderSize = 12;
constexpr u32 kTableEntrySize = 8;
constexpr u32 kImageHeaderSize = 36;

// Subtracting avoids a sum that wraps: offset 0xFFFFFFF0 plus length 0x20 would come to 0x10 and
// seem to fit.
bool Holds(u32 size, u32 offset, u32 length) { return offset <= size && length <= size - offset; }

}  // namespace

u32 TPL_ImageSize(u32 format, u32 width, u32 height) {
  u32 tileW = 0, tileH = 0, tileBytes = 32;
  switch (format) {
    case TPL_I4:
    case TPL_CI4:
    case TPL_CMPR:
      tileW = 8, tileH = 8;
      break;
    case TPL_I8:
    case TPL_IA4:
    case TPL_CI8:
      tileW = 8, tileH = 4;
      break;
    case TPL_IA8:
    case TPL_RGB565:
    case TPL_RGB5A3:
    case TPL_CI14X2:
      tileW = 4, tileH = 4;
      break;
    case TPL_RGBA8:
      tileW = 4, tileH = 4, tileBytes = 64;
      break;
    default:
      return 0;
  }
  // Part tiles count as whole ones: a 10x10 CMPR image takes 2 x 2 tiles of 32 bytes, 128 in all.
  return ((width + tileW - 1) / tileW) * ((height + tileH - 1) / tileH) * tileBytes;
}

s32 TPLBind(const void* file, u32 size) {
  const auto* bytes = static_cast<const u8*>(file);
  if (bytes == nullptr || size < kHeaderSize || ReadU32(bytes) != TPL_MAGIC) return -1;
  const u32 count = ReadU32(bytes + 4);
  const u32 table = ReadU32(bytes + 8);
  // The cap on count comes first so that the multiplication cannot overflow.
  if (count > 0x10000 || !Holds(size, table, count * kTableEntrySize)) return -1;
  return static_cast<s32>(count);
}

bool TPLGet(const void* file, u32 size, u32 index, TPLImage* out) {
  const s32 count = TPLBind(file, size);
  if (count < 0 || index >= static_cast<u32>(count)) return false;
  const auto* bytes = static_cast<const u8*>(file);
  const u32 header = ReadU32(bytes + ReadU32(bytes + 8) + index * kTableEntrySize);
  if (!Holds(size, header, kImageHeaderSize)) return false;
  TPLImage image = {};
  image.height = ReadU16(bytes + header);
  image.width = ReadU16(bytes + header + 2);
  image.format = ReadU32(bytes + header + 4);
  const u32 data = ReadU32(bytes + header + 8);
  image.dataSize = TPL_ImageSize(image.format, image.width, image.height);
  // A size of 0 means an unknown format or an empty image; out is left unwritten on each refusal.
  if (image.dataSize == 0 || !Holds(size, data, image.dataSize)) return false;
  image.data = bytes + data;
  *out = image;
  return true;
}
