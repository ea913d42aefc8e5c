// Texture records: a texture as it lies in a loaded dataset or a streamed
// texture entry, used in place and never copied. A 128-byte big-endian header
// is followed by level 0, the further mip levels and, for palettised images,
// the palette (two tables of 256 16-bit entries: red and green, then blue and
// alpha). Registration makes the record a named texture of the drawing layer.
//
// Records come from the disc: TexRom_Check says whether one can be handed to
// the layer, and the fix-ups register only those that pass. A record is read
// in place and must start on a 4-byte boundary (the fix-ups refuse one that
// does not).
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 TEXROM_HEADER_SIZE = 128;

// Flags.
constexpr u16 TEXROM_FLAG_REPEAT_S = 0x8;     // else clamp
constexpr u16 TEXROM_FLAG_REPEAT_T = 0x10;    // else clamp
constexpr u16 TEXROM_FLAG_LINEAR_MIN = 0x100; // linear minification, else nearest
constexpr u16 TEXROM_FLAG_RESIDENT = 0x400;   // never registered with the layer

// Pixel format codes: bits 28-31 the pixel class, 20-27 bits per texel, 16-19
// the number of components, 0-15 the channel layout (four 4-bit fields).
// The codes the renderer names:
constexpr u32 TEXROM_FORMAT_COMPRESSED4 = 0x60434000;  // 4 bits a texel, levels at least 8 x 8
constexpr u32 TEXROM_FORMAT_COMPRESSED8 = 0x70848000;  // sized at 8 bits a texel, levels at least 8 x 8
constexpr u32 TEXROM_FORMAT_COMPRESSED = 0x80528004;
constexpr u32 TEXROM_FORMAT_RGBA8 = 0x52048888;        // levels at least 4 x 4
constexpr u32 TEXROM_FORMAT_RGB24 = 0x41838880;        // levels at least 4 x 4
// Codes the disc writer uses for the other formats (any class that maps to
// the layer format, with the bits per texel its levels take):
constexpr u32 TEXROM_FORMAT_I8 = 0x10818000;      // class 1: 8-bit intensity
constexpr u32 TEXROM_FORMAT_IA8 = 0x21028800;     // class 2: intensity and alpha
constexpr u32 TEXROM_FORMAT_C8 = 0x30818000;      // class 3: 8-bit palette indices
constexpr u32 TEXROM_FORMAT_RGB565 = 0x41035650;  // low bits 0x1035650: 5-6-5
constexpr u32 TEXROM_FORMAT_RGB5A3 = 0x41044444;  // low bits 0x1044444: the layer's RGB5A3

constexpr u32 TEXROM_NUM_FRAMES = 9;
constexpr u32 TEXROM_PALETTE_ENTRIES = 256;
constexpr u32 TEXROM_PALETTE_BYTES = 2 * TEXROM_PALETTE_ENTRIES * 2;  // two tables of 16-bit entries
// The largest texture the graphics processor takes, in either direction.
constexpr u32 TEXROM_MAX_SIZE = 1024;

struct TexRomFrame {
  be_f32 time;  // seconds the frame shows
  be_u32 id;    // name id of the frame's own texture; 0: no such frame
};

struct TexRom {
  be_u32 format;
  be_u16 flags;     // TEXROM_FLAG_*
  be_u16 width;     // of level 0, in texels
  be_u16 height;
  be_u16 unused10;
  be_u32 mipBytes;  // between the end of level 0 and the palette: the further levels
  u8 unused16[28];
  be_u32 name;      // the layer's texture name; 0 in a file: the registration's id
  be_u32 unused48;
  TexRomFrame frames[TEXROM_NUM_FRAMES];  // animation frames 1 to 9
  be_f32 baseTime;  // display time of the base image (frame 0)
  // Level 0 from byte 128, then the further levels, then the palette.
};
static_assert(sizeof(TexRom) == TEXROM_HEADER_SIZE);
static_assert(offsetof(TexRom, mipBytes) == 12 && offsetof(TexRom, name) == 44 && offsetof(TexRom, frames) == 52 &&
              offsetof(TexRom, baseTime) == 124);

// Level dimensions: width (height) >> level, no minimum; 0 from level 16 on.
u32 TexRom_MipMapWidth(const TexRom* texture, u32 level);
u32 TexRom_MipMapHeight(const TexRom* texture, u32 level);
// Bytes of a level: h x ((w x bits per texel) >> 3), the level's dimensions
// raised to the format's minimum (8 x 8 for the compressed codes 0x60434000
// and 0x70848000, 4 x 4 for 0x52048888 and 0x41838880).
u32 TexRom_MipMapSizeofLevel(const TexRom* texture, u32 level);
// The level's texels: byte 128 plus the sizes of the lower levels.
u8* TexRom_MipMapImage(TexRom* texture, u32 level);
const u8* TexRom_MipMapImage(const TexRom* texture, u32 level);
// The palette: after level 0 and the further levels.
u8* TexRom_Palette(TexRom* texture);

// True for the codes registered as compressed images.
bool TexRom_IsCompressed(u32 format);
// True when the image is 8-bit palette indices with a palette after it.
bool TexRom_IsPalettized(u32 format);
// The layer's pixel format of an uncompressed code, by its class: 1 -> 1
// (I8), 2 -> 3 (IA8), 3 -> 9 (palette indices), 5 and 8 -> 6 (RGBA8), every
// other class -> 4 (RGB565).
u32 glPixelFormat(u32 format);
// The layer's texel type of a code: 9 for low bits 0x0528004 and 0x1045551,
// 10 for 0x1035650, 8 for 0x1044444 (stored as RGB5A3), 1 for every other.
u32 TexRom_TexelType(u32 format);
// The GX texture format the layer will draw the record's level 0 as.
u32 TexRom_DrawnFormat(u32 format);

// The further mip levels the layer draws after level 0: those, in order,
// that lie within the record's mipBytes, halve the level before, and are laid
// out as GX reads them (whole tiles of the drawn format, the record's size of
// the level the tiles' size); at most 10. Levels after one that is not are
// left undrawn.
u32 TexRom_DrawnMipLevels(const TexRom* texture);

// Null when the record (bytes long, header included) can be registered: its
// size is at most 1024 x 1024, level 0 as GX reads it, the further levels and
// a palettised image's palette all lie inside it. Otherwise what is wrong.
// Resident records (flag 0x400) give their texels to nobody: only the header
// has to be there.
const char* TexRom_Check(const TexRom* texture, u32 bytes);

// Registers the texture under name: the record's name field becomes name when
// it is 0; unless the record is resident, animated records (frame 1 named) go
// to the animated-texture manager under the record's name, and the layer's
// texture name is bound and given the wrap modes, filters and level 0 (the
// further levels follow it in memory, and the layer is told how many of them
// it can draw), with the palette where it really lies.
void GL_AddTexRom(TexRom* texture, u32 name);
// Unless resident: an animated record leaves the animated-texture manager
// (under its name field, as it was filed), then the layer's texture name is
// deleted.
void GL_RemoveTex(TexRom* texture, u32 name);

// Copies palette entries first .. first + count - 1 of both tables from src
// to dst and flushes the written ranges from the data cache, so that GX reads
// the new colours (the character model blends palette ranges with it). The
// range is held to the 256 entries of a table.
void TexRom_Palettized_CopyPalette(TexRom* dst, TexRom* src, int first, int count);
