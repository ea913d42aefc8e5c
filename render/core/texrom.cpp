/*
 * Interprets texture records and hands them to the drawing layer. A record is a header, level 0,
 * mipBytes of further levels and, for palettized formats, a palette; the helpers find each part by
 * computing sizes from the record's own fields. TexRom_Check tests that those parts fit the
 * record's bytes. GL_AddTexRom makes no such test and relies on the fields as they are, and
 * GL_RemoveTex undoes its registration.
 */
#include "render/core/texrom.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "host/gx/gx.h"
#include "host/gx/texcodec.h"
#include "render/gl/gl.h"
#include "render/texanimmgr.h"

namespace {

constexpr u32 kClassShift = 28;
constexpr u32 kLow28 = 0x0FFFFFFF;

// The format word packs bits per texel in bits 20 to 27 and the component count in bits 16 to 19.
// A format whose low 28 bits are 0x1045551 thus has 0x10 = 16 bits per texel and 4 components.
u32 BitsPerTexel(u32 format) { return (format >> 20) & 0xFF; }
u32 Components(u32 format) { return (format >> 16) & 0xF; }

// The smallest level dimension a format is sized with.
u32 MinimumSize(u32 format) {
  switch (format) {
    case TEXROM_FORMAT_COMPRESSED4:
    case TEXROM_FORMAT_COMPRESSED8:
      return 8;
    case TEXROM_FORMAT_RGBA8:
    case TEXROM_FORMAT_RGB24:
      return 4;
    default:
      return 0;
  }
}

// Levels from 16 on count as size 0, which also keeps the shift below the width of a u32, where it
// would be undefined.
u32 Shifted(u32 size, u32 level) { return level < 16 ? size >> level : 0; }

bool IsAnimated(const TexRom* texture) { return texture->frames[0].id != 0; }

}  // namespace

u32 TexRom_MipMapWidth(const TexRom* texture, u32 level) { return Shifted(texture->width, level); }

u32 TexRom_MipMapHeight(const TexRom* texture, u32 level) { return Shifted(texture->height, level); }

// Raises each side to the format's minimum before multiplying. With a minimum of 8 and 4 bits per
// texel, a 2 x 2 level counts as 8 x 8: 8 * ((8 * 4) >> 3) = 32 bytes.
u32 TexRom_MipMapSizeofLevel(const TexRom* texture, u32 level) {
  const u32 minimum = MinimumSize(texture->format);
  const u32 w = std::max(TexRom_MipMapWidth(texture, level), minimum);
  const u32 h = std::max(TexRom_MipMapHeight(texture, level), minimum);
  return h * ((w * BitsPerTexel(texture->format)) >> 3);
}

const u8* TexRom_MipMapImage(const TexRom* texture, u32 level) {
  const u8* at = reinterpret_cast<const u8*>(texture) + TEXROM_HEADER_SIZE;
  // Levels lie back to back with no offset table, so the address is the sum of the sizes before
  // it.
  for (u32 l = 0; l < level; ++l) at += TexRom_MipMapSizeofLevel(texture, l);
  return at;
}

u8* TexRom_MipMapImage(TexRom* texture, u32 level) {
  return const_cast<u8*>(TexRom_MipMapImage(static_cast<const TexRom*>(texture), level));
}

u8* TexRom_Palette(TexRom* texture) {
  // Skips the further levels by the stored mipBytes instead of adding up their computed sizes.
  return TexRom_MipMapImage(texture, 0) + TexRom_MipMapSizeofLevel(texture, 0) + texture->mipBytes;
}

bool TexRom_IsCompressed(u32 format) {
  return format == TEXROM_FORMAT_COMPRESSED4 || format == TEXROM_FORMAT_COMPRESSED8 ||
         format == TEXROM_FORMAT_COMPRESSED;
}

bool TexRom_IsPalettized(u32 format) { return !TexRom_IsCompressed(format) && glPixelFormat(format) == GX_TF_C8; }

u32 glPixelFormat(u32 format) {
  switch (format >> kClassShift) {
    case 1:
      return GX_TF_I8;
    case 2:
      return GX_TF_IA8;
    case 3:
      return GX_TF_C8;
    case 5:
    case 8:
      return GX_TF_RGBA8;
    default:
      return GX_TF_RGB565;
  }
}

// Looks at the low 28 bits only, so formats that differ just in their top four bits share a type.
// Whatever is not listed gets the palette type, palettized or not.
u32 TexRom_TexelType(u32 format) {
  switch (format & kLow28) {
    case 0x0528004:
    case 0x1045551:
      return 9;
    case 0x1035650:
      return 10;
    case 0x1044444:
      return GL_TYPE_RGB5A3;
    default:
      return GL_TYPE_PALETTE;
  }
}

u32 TexRom_DrawnFormat(u32 format) {
  if (TexRom_IsCompressed(format)) return GX_TF_CMPR;
  // The RGB5A3 texel type takes precedence over the class in the top four bits.
  return TexRom_TexelType(format) == GL_TYPE_RGB5A3 ? GX_TF_RGB5A3 : glPixelFormat(format);
}

// Counts the levels after level 0 that can be drawn straight from the record, stopping at the
// first that fails. A 64 x 64 RGB565 texture with 4 x 4 tiles has levels of 2048, 512, 128 and 32
// bytes: mipBytes of 2720 allows 4, while 2700 allows only 3. The next level, 2 x 2, is smaller
// than a tile.
u32 TexRom_DrawnMipLevels(const TexRom* texture) {
  constexpr u32 kMostLevels = 10;
  const u32 drawn = TexRom_DrawnFormat(texture->format);
  const u32 tileW = gx::TexTileWidth(drawn), tileH = gx::TexTileHeight(drawn);
  if (tileW == 0 || tileH == 0) return 0;
  // GX finds level 1 right after level 0 as it reads it.
  if (TexRom_MipMapSizeofLevel(texture, 0) != gx::TexImageSize(texture->width, texture->height, drawn)) return 0;
  u64 used = 0;
  u32 levels = 0;
  for (u32 level = 1; level <= kMostLevels; ++level) {
    const u32 w = TexRom_MipMapWidth(texture, level), h = TexRom_MipMapHeight(texture, level);
    // GX stores whole tiles, so a level that is not a whole number of tiles would take more bytes
    // than its texels do.
    if (w < tileW || h < tileH || w % tileW != 0 || h % tileH != 0) break;
    const u32 size = TexRom_MipMapSizeofLevel(texture, level);
    if (size != gx::TexImageSize(w, h, drawn)) break;
    used += size;
    if (used > texture->mipBytes) break;
    levels = level;
  }
  return levels;
}

// Returns null when the record is usable, otherwise the reason it is not. Resident records pass on
// their header length alone.
const char* TexRom_Check(const TexRom* texture, u32 bytes) {
  if (bytes < TEXROM_HEADER_SIZE) return "shorter than its 128-byte header";
  if (texture->flags & TEXROM_FLAG_RESIDENT) return nullptr;
  const u32 w = texture->width, h = texture->height;
  if (w == 0 || h == 0) return "no image (a width or height of 0)";
  // This limit also keeps the 32-bit size computation below from wrapping: the largest result is
  // 1024 * ((1024 * 255) >> 3), about 33 million bytes.
  if (w > TEXROM_MAX_SIZE || h > TEXROM_MAX_SIZE) return "larger than 1024 x 1024 texels";
  // Cannot go negative, as records shorter than the header have already been turned away.
  const u64 room = bytes - TEXROM_HEADER_SIZE;
  // GX reads whole tiles of level 0, which can be more than the level's size.
  const u64 level0 = TexRom_MipMapSizeofLevel(texture, 0);
  const u64 drawn = gx::TexImageSize(w, h, TexRom_DrawnFormat(texture->format));
  if (std::max(level0, drawn) > room) return "level 0 runs past the end of the record";
  if (level0 + texture->mipBytes > room) return "its further mip levels run past the end of the record";
  if (TexRom_IsPalettized(texture->format) && level0 + texture->mipBytes + TEXROM_PALETTE_BYTES > room)
    return "its palette runs past the end of the record";
  return nullptr;
}

void GL_AddTexRom(TexRom* texture, u32 name) {
  // A record that already carries a name keeps it, while the texture calls below use the name
  // passed in. Resident records get a name too, but nothing is uploaded for them.
  if (texture->name == 0) texture->name = name;
  if (texture->flags & TEXROM_FLAG_RESIDENT) return;
  if (IsAnimated(texture)) TexAnimMgr::AddTexRom(texture);
  const u32 flags = texture->flags;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TEXROM_FLAG_REPEAT_S) ? GX_REPEAT : GX_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TEXROM_FLAG_REPEAT_T) ? GX_REPEAT : GX_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GX_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (flags & TEXROM_FLAG_LINEAR_MIN) ? GX_LINEAR : GX_NEAR);
  const u32 format = texture->format;
  u8* level0 = TexRom_MipMapImage(texture, 0);
  if (TexRom_IsCompressed(format)) {
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GX_TF_CMPR, texture->width, texture->height, 0,
                           TexRom_MipMapSizeofLevel(texture, 0), level0);
    // Applies to the texture bound above, so it follows the upload.
    _glTexture_SetMipLevels(TexRom_DrawnMipLevels(texture));
    return;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, Components(format), texture->width, texture->height, 0, glPixelFormat(format),
               TexRom_TexelType(format), level0);
  // The record's further levels follow level 0; without them a texture seen
  // from afar shimmers, every screen pixel picking one texel of many.
  _glTexture_SetMipLevels(TexRom_DrawnMipLevels(texture));
  // The layer takes a palette to follow the indices; a record's follows its
  // further levels too, so with mip levels it lies further on.
  if (TexRom_IsPalettized(format)) _glTexture_SetPalette(TexRom_Palette(texture));
}

void GL_RemoveTex(TexRom* texture, u32 name) {
  if (texture->flags & TEXROM_FLAG_RESIDENT) return;
  // Unfiled under the name it was filed under, its name field: a record that
  // came with a name of its own is registered under another one, and would
  // otherwise stay filed after its memory has gone.
  if (IsAnimated(texture)) TexAnimMgr::RemoveTexRom(texture->name);
  // A frame an animation shows holds the animation's base under its name.
  TexAnimMgr::TextureGoing(name);
  glDeleteTextures(1, &name);
}

// Copies a range of entries between two palettes, clamping a count that runs past the end. A bad
// first entry or an empty count does nothing. The records must be different ones, since memcpy
// does not allow overlap.
void TexRom_Palettized_CopyPalette(TexRom* dst, TexRom* src, int first, int count) {
  if (first < 0 || first >= static_cast<int>(TEXROM_PALETTE_ENTRIES) || count <= 0) return;
  count = std::min(count, static_cast<int>(TEXROM_PALETTE_ENTRIES) - first);
  u8* to = TexRom_Palette(dst);
  const u8* from = TexRom_Palette(src);
  // Entries are two bytes each: first 16 and count 8 cover bytes 32 to 47 of a table.
  const u32 start = 2u * static_cast<u32>(first), size = 2u * static_cast<u32>(count);
  // A palette holds two tables, one after the other, and the same range is copied in both.
  for (u32 table : {0u, TEXROM_PALETTE_ENTRIES * 2}) {
    std::memcpy(to + table + start, from + table + start, size);
    // The graphics hardware reads main memory, not the processor's cache, so without the flush it
    // could still see the old colours.
    DCFlushRange(to + table + start, size);
  }
}
