// The processor's texture formats: images are stored in tiles (8x8 texels at
// 4 bits, 8x4 at 8 bits, 4x4 at 16 and 32 bits; RGBA8 tiles hold their alpha
// and red bytes, then their green and blue bytes), tiles row by row, 16-bit
// values big-endian; CMPR stores 8x8 blocks of four 4x4 DXT1-style blocks.
// The decoders turn an image into RGBA8 rows from the top (t = 0) down; the
// encoders write these formats for the disc builder and test fixtures.
#pragma once

#include "host/types.h"

namespace gx {

// Tile width and height of a format; 0 for unknown formats.
u32 TexTileWidth(u32 format);
u32 TexTileHeight(u32 format);
// Bytes of one level of a w x h image, padded to whole tiles; 0 for unknown
// formats.
u32 TexImageSize(u32 width, u32 height, u32 format);
bool TexFormatIsIndexed(u32 format);

// A palette of `entries` big-endian 16-bit entries in GX_TL_IA8, GX_TL_RGB565
// or GX_TL_RGB5A3.
struct Palette {
  const u8* data = nullptr;
  u32 entries = 0;
  u32 format = 0;
};

// Decodes level 0 into out (width x height x 4 bytes). src holds
// TexImageSize bytes. Indices past the palette read as transparent black.
// Returns false for an unknown format (out is then filled with magenta).
bool DecodeTexture(const void* src, u32 width, u32 height, u32 format, const Palette& palette, u8* out);

// One palette entry as RGBA8.
void DecodePaletteEntry(u16 entry, u32 format, u8 rgba[4]);

// Encodes width x height RGBA8 texels (rows from the top) into a direct
// format (not the indexed ones); out holds TexImageSize bytes. CMPR picks
// each block's end colours from its darkest and brightest texels and uses the
// transparent colour for texels with alpha below 128. False for formats it
// cannot write.
bool EncodeTexture(const u8* rgba, u32 width, u32 height, u32 format, void* out);
// Encodes indices (one byte each, rows from the top) as C4 or C8.
bool EncodeIndexed(const u8* indices, u32 width, u32 height, u32 format, void* out);
// Encodes one RGBA8 colour as a palette entry.
u16 EncodePaletteEntry(const u8 rgba[4], u32 format);

}  // namespace gx
