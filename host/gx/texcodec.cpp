/*
 * Converts images between tiled texture formats and plain RGBA8 rows in both directions, with no
 * state kept between calls. LayoutOf gives the tile shape that sizes buffers and drives
 * ForEachTexel, which hands each texel's row position and tile index to a per-format lambda. CMPR
 * takes its own path, because its texels sit in 4x4 blocks inside the tile, and its encoder runs
 * the decoder's block routine to see the colours it will get back. Callers supply all the buffers,
 * so TexImageSize has to be used to size the tiled side first.
 */
#include "host/gx/texcodec.h"

#include <algorithm>
#include <cstring>

#include "host/gx/gxenum.h"

namespace gx {
namespace {

struct Layout {
  u32 tileW, tileH, tileBytes;
};

// Leaves *out unset for an unknown format, so the result must be tested before the layout is read.
bool LayoutOf(u32 format, Layout* out) {
  switch (format) {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR:
      *out = {8, 8, 32};
      return true;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
    case GX_TF_Z8:
      *out = {8, 4, 32};
      return true;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2:
      *out = {4, 4, 32};
      return true;
    case GX_TF_RGBA8:
      *out = {4, 4, 64};
      return true;
    default:
      return false;
  }
}

// Built from single bytes, so it works at any alignment and on a host of either byte order.
u16 ReadBE16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }

void WriteBE16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}

// The Expand functions repeat a field's high bits in the freed low bits, so zero stays 0 and the
// largest value becomes 255: 31 gives 248 | 7 = 255, where a bare shift would stop at 248. The
// argument must already be masked to its field's width.
u8 Expand5(u32 v) { return static_cast<u8>(v << 3 | v >> 2); }
u8 Expand6(u32 v) { return static_cast<u8>(v << 2 | v >> 4); }
u8 Expand4(u32 v) { return static_cast<u8>(v << 4 | v); }
u8 Expand3(u32 v) { return static_cast<u8>(v << 5 | v << 2 | v >> 1); }

void Set(u8* px, u8 r, u8 g, u8 b, u8 a) {
  px[0] = r;
  px[1] = g;
  px[2] = b;
  px[3] = a;
}

void DecodeRGB565(u16 v, u8* px) { Set(px, Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31), 255); }

// The top bit picks the form of each texel: set means opaque with 5 bits a colour, clear means 3
// bits of alpha and 4 bits a colour. For example 0x7F00 has alpha 7 and red 15, and decodes to
// 255, 0, 0, 255.
void DecodeRGB5A3(u16 v, u8* px) {
  if (v & 0x8000)
    Set(px, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), 255);
  else
    Set(px, Expand4((v >> 8) & 15), Expand4((v >> 4) & 15), Expand4(v & 15), Expand3((v >> 12) & 7));
}

u16 EncodeRGB565(const u8* px) {
  return static_cast<u16>((px[0] >> 3) << 11 | (px[1] >> 2) << 5 | (px[2] >> 3));
}

u16 EncodeRGB5A3(const u8* px) {
  // From 0xE0 up, alpha would be stored as 7 and decode to 255 anyway, so the opaque form loses no
  // alpha and gains a bit for each colour.
  if (px[3] >= 0xE0)
    return static_cast<u16>(0x8000 | (px[0] >> 3) << 10 | (px[1] >> 3) << 5 | (px[2] >> 3));
  return static_cast<u16>((px[3] >> 5) << 12 | (px[0] >> 4) << 8 | (px[1] >> 4) << 4 | (px[2] >> 4));
}

// The weights add up to 256, so a grey keeps its value and white stays 255. Alpha plays no part.
u8 Luma(const u8* px) { return static_cast<u8>((px[0] * 77 + px[1] * 150 + px[2] * 29) >> 8); }

// Calls fn(x, y, tileBase, indexInTile) for every texel of the image, in
// memory order; texels of the padding outside the image are skipped.
template <class Fn>
void ForEachTexel(u32 width, u32 height, const Layout& l, Fn fn) {
  // Rounds up to whole tiles: a width of 10 with tiles 8 across gives 17 / 8 = 2.
  const u32 tilesX = (width + l.tileW - 1) / l.tileW;
  const u32 tilesY = (height + l.tileH - 1) / l.tileH;
  for (u32 ty = 0; ty < tilesY; ++ty) {
    for (u32 tx = 0; tx < tilesX; ++tx) {
      const u32 base = (ty * tilesX + tx) * l.tileBytes;
      for (u32 i = 0; i < l.tileW * l.tileH; ++i) {
        // Within a tile, texels run row by row: in an 8x4 tile, i = 13 is column 5 of row 1.
        const u32 x = tx * l.tileW + i % l.tileW;
        const u32 y = ty * l.tileH + i / l.tileW;
        // Without this test a padding texel's x would run into the next row of the caller's image,
        // or past its end.
        if (x < width && y < height) fn(x, y, base, i);
      }
    }
  }
}

// One 4x4 block of CMPR: two RGB565 end colours and 2-bit indices.
void DecodeCmprBlock(const u8* block, u8 colors[4][4]) {
  const u16 c0 = ReadBE16(block);
  const u16 c1 = ReadBE16(block + 2);
  DecodeRGB565(c0, colors[0]);
  DecodeRGB565(c1, colors[1]);
  for (int ch = 0; ch < 3; ++ch) {
    const int a = colors[0][ch], b = colors[1][ch];
    // The order of the raw 16-bit end colours selects the mode. Channel ends 255 and 0 give 170
    // and 85 in the four-colour mode, and 127 for both entries in the other, where entry 3 is
    // transparent.
    if (c0 > c1) {
      colors[2][ch] = static_cast<u8>((2 * a + b) / 3);
      colors[3][ch] = static_cast<u8>((a + 2 * b) / 3);
    } else {
      colors[2][ch] = static_cast<u8>((a + b) / 2);
      colors[3][ch] = colors[2][ch];
    }
  }
  colors[2][3] = 255;
  colors[3][3] = c0 > c1 ? 255 : 0;
}

void DecodeCmpr(const u8* src, u32 width, u32 height, u8* out) {
  const u32 blocksX = (width + 7) / 8;
  const u32 blocksY = (height + 7) / 8;
  for (u32 by = 0; by < blocksY; ++by) {
    for (u32 bx = 0; bx < blocksX; ++bx) {
      const u8* block8 = src + (by * blocksX + bx) * 32;
      for (u32 sub = 0; sub < 4; ++sub) {
        const u8* block = block8 + sub * 8;
        u8 colors[4][4];
        DecodeCmprBlock(block, colors);
        for (u32 row = 0; row < 4; ++row) {
          for (u32 col = 0; col < 4; ++col) {
            // The four blocks of a tile go left to right, then down: sub 2 starts at column 0, row
            // 4.
            const u32 x = bx * 8 + (sub & 1) * 4 + col;
            const u32 y = by * 8 + (sub >> 1) * 4 + row;
            if (x >= width || y >= height) continue;
            // The leftmost texel has the top two bits: a row byte of 0x1B reads as indices 0, 1,
            // 2, 3.
            const u32 index = (block[4 + row] >> (6 - 2 * col)) & 3;
            std::memcpy(out + (y * width + x) * 4, colors[index], 4);
          }
        }
      }
    }
  }
}

void EncodeCmpr(const u8* rgba, u32 width, u32 height, u8* dst) {
  const u32 blocksX = (width + 7) / 8;
  const u32 blocksY = (height + 7) / 8;
  for (u32 by = 0; by < blocksY; ++by) {
    for (u32 bx = 0; bx < blocksX; ++bx) {
      for (u32 sub = 0; sub < 4; ++sub) {
        u8* block = dst + (by * blocksX + bx) * 32 + sub * 8;
        const u32 x0 = bx * 8 + (sub & 1) * 4;
        const u32 y0 = by * 8 + (sub >> 1) * 4;
        // The block's texels, edge texels repeated past the image.
        u8 texels[16][4];
        bool transparent = false;
        for (u32 i = 0; i < 16; ++i) {
          // width - 1 cannot wrap here, since a zero width or height gives no blocks to loop over.
          const u32 x = std::min(x0 + i % 4, width - 1);
          const u32 y = std::min(y0 + i / 4, height - 1);
          std::memcpy(texels[i], rgba + (y * width + x) * 4, 4);
          transparent |= texels[i][3] < 128;
        }
        u32 lo = 0, hi = 0;
        for (u32 i = 1; i < 16; ++i) {
          if (Luma(texels[i]) < Luma(texels[lo])) lo = i;
          if (Luma(texels[i]) > Luma(texels[hi])) hi = i;
        }
        // The brighter texel need not have the larger 16-bit value: green (luma 149) packs to
        // 0x07E0 and red (luma 76) to 0xF800. The mode rests on that value, hence the swap below.
        u16 c0 = EncodeRGB565(texels[hi]);
        u16 c1 = EncodeRGB565(texels[lo]);
        // Four colours need c0 > c1, the mode with a transparent entry c0 <= c1;
        // a flat block (c0 == c1) uses the latter without its transparent entry.
        if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
        // With equal end colours the decoder makes entry 3 transparent, so an opaque flat block
        // must choose among the first three entries only.
        const bool threeColors = transparent || c0 == c1;
        WriteBE16(block, c0);
        WriteBE16(block + 2, c1);
        u8 palette[4][4];
        // Reads only the four end-colour bytes just written, so the index bytes may still be
        // unset. Distances are then measured against the colours a decode will really give.
        DecodeCmprBlock(block, palette);
        for (u32 row = 0; row < 4; ++row) {
          u8 bits = 0;
          for (u32 col = 0; col < 4; ++col) {
            const u8* t = texels[row * 4 + col];
            u32 best = 0;
            if (transparent && t[3] < 128) {
              best = 3;
            } else {
              // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always
              // taken first; ties keep the lower index.
              int bestDist = 1 << 30;
              for (u32 k = 0; k < (threeColors ? 3u : 4u); ++k) {
                int d = 0;
                for (int ch = 0; ch < 3; ++ch) d += (t[ch] - palette[k][ch]) * (t[ch] - palette[k][ch]);
                if (d < bestDist) bestDist = d, best = k;
              }
            }
            bits = static_cast<u8>(bits | best << (6 - 2 * col));
          }
          block[4 + row] = bits;
        }
      }
    }
  }
}

}  // namespace

u32 TexTileWidth(u32 format) {
  Layout l;
  return LayoutOf(format, &l) ? l.tileW : 0;
}

u32 TexTileHeight(u32 format) {
  Layout l;
  return LayoutOf(format, &l) ? l.tileH : 0;
}

u32 TexImageSize(u32 width, u32 height, u32 format) {
  Layout l;
  if (!LayoutOf(format, &l)) return 0;
  // A 10x10 image in 8x8 tiles of 32 bytes takes 2 * 2 * 32 = 128 bytes.
  return ((width + l.tileW - 1) / l.tileW) * ((height + l.tileH - 1) / l.tileH) * l.tileBytes;
}

bool TexFormatIsIndexed(u32 format) {
  return format == GX_TF_C4 || format == GX_TF_C8 || format == GX_TF_C14X2;
}

void DecodePaletteEntry(u16 entry, u32 format, u8 rgba[4]) {
  switch (format) {
    case GX_TL_RGB565:
      DecodeRGB565(entry, rgba);
      break;
    case GX_TL_RGB5A3:
      DecodeRGB5A3(entry, rgba);
      break;
    default: {  // IA8: alpha in the high byte, intensity in the low one
      const u8 i = static_cast<u8>(entry);
      Set(rgba, i, i, i, static_cast<u8>(entry >> 8));
    }
  }
}

u16 EncodePaletteEntry(const u8 rgba[4], u32 format) {
  switch (format) {
    case GX_TL_RGB565:
      return EncodeRGB565(rgba);
    case GX_TL_RGB5A3:
      return EncodeRGB5A3(rgba);
    default:
      // Intensity is taken from red alone, not from Luma as in the IA8 image encoder, so a
      // coloured entry keeps only its red.
      return static_cast<u16>(rgba[3] << 8 | rgba[0]);
  }
}

bool DecodeTexture(const void* source, u32 width, u32 height, u32 format, const Palette& palette, u8* out) {
  const u8* src = static_cast<const u8*>(source);
  // Has to come before the tile walk, whose row-by-row index does not match CMPR's nested blocks.
  if (format == GX_TF_CMPR) {
    DecodeCmpr(src, width, height, out);
    return true;
  }
  Layout l;
  if (!LayoutOf(format, &l)) {
    for (u32 i = 0; i < width * height; ++i) Set(out + i * 4, 255, 0, 255, 255);
    return false;
  }
  auto indexed = [&](u32 index, u8* px) {
    if (index < palette.entries && palette.data != nullptr)
      DecodePaletteEntry(ReadBE16(palette.data + 2 * index), palette.format, px);
    else
      Set(px, 0, 0, 0, 0);
  };
  ForEachTexel(width, height, l, [&](u32 x, u32 y, u32 base, u32 i) {
    u8* px = out + (y * width + x) * 4;
    const u8* t = src + base;
    switch (format) {
      case GX_TF_I4: {
        // Two texels share a byte, the even one in the high half. The intensity also serves as
        // alpha.
        const u8 v = Expand4(i & 1 ? t[i / 2] & 15 : t[i / 2] >> 4);
        Set(px, v, v, v, v);
        break;
      }
      case GX_TF_I8:
      case GX_TF_Z8:
        Set(px, t[i], t[i], t[i], t[i]);
        break;
      case GX_TF_IA4: {
        const u8 v = Expand4(t[i] & 15);
        Set(px, v, v, v, Expand4(t[i] >> 4));
        break;
      }
      case GX_TF_IA8:
        Set(px, t[2 * i + 1], t[2 * i + 1], t[2 * i + 1], t[2 * i]);
        break;
      case GX_TF_RGB565:
        DecodeRGB565(ReadBE16(t + 2 * i), px);
        break;
      case GX_TF_RGB5A3:
        DecodeRGB5A3(ReadBE16(t + 2 * i), px);
        break;
      case GX_TF_RGBA8:
        // Each tile is two 32-byte halves: texel 3 has alpha and red at bytes 6 and 7, green and
        // blue at 38 and 39.
        Set(px, t[2 * i + 1], t[32 + 2 * i], t[32 + 2 * i + 1], t[2 * i]);
        break;
      case GX_TF_C4:
        indexed(i & 1 ? t[i / 2] & 15 : t[i / 2] >> 4, px);
        break;
      case GX_TF_C8:
        indexed(t[i], px);
        break;
      case GX_TF_C14X2:
        // Only the low 14 bits are the index; the top two are ignored.
        indexed(ReadBE16(t + 2 * i) & 0x3FFF, px);
        break;
    }
  });
  return true;
}

bool EncodeTexture(const u8* rgba, u32 width, u32 height, u32 format, void* out) {
  u8* dst = static_cast<u8*>(out);
  Layout l;
  if (!LayoutOf(format, &l) || TexFormatIsIndexed(format)) return false;
  // The 4-bit case ORs its halves into the bytes, so they must start at zero; this also leaves the
  // padding texels zero.
  std::memset(dst, 0, TexImageSize(width, height, format));
  if (format == GX_TF_CMPR) {
    EncodeCmpr(rgba, width, height, dst);
    return true;
  }
  ForEachTexel(width, height, l, [&](u32 x, u32 y, u32 base, u32 i) {
    const u8* px = rgba + (y * width + x) * 4;
    u8* t = dst + base;
    switch (format) {
      case GX_TF_I4:
        // A luma of 0xB7 is stored as 0xB0 for an even texel and as 0x0B for an odd one.
        t[i / 2] = static_cast<u8>(t[i / 2] | (i & 1 ? Luma(px) >> 4 : Luma(px) & 0xF0));
        break;
      case GX_TF_I8:
      case GX_TF_Z8:
        t[i] = Luma(px);
        break;
      case GX_TF_IA4:
        t[i] = static_cast<u8>((px[3] & 0xF0) | Luma(px) >> 4);
        break;
      case GX_TF_IA8:
        t[2 * i] = px[3];
        t[2 * i + 1] = Luma(px);
        break;
      case GX_TF_RGB565:
        WriteBE16(t + 2 * i, EncodeRGB565(px));
        break;
      case GX_TF_RGB5A3:
        WriteBE16(t + 2 * i, EncodeRGB5A3(px));
        break;
      case GX_TF_RGBA8:
        t[2 * i] = px[3];
        t[2 * i + 1] = px[0];
        t[32 + 2 * i] = px[1];
        t[32 + 2 * i + 1] = px[2];
        break;
    }
  });
  return true;
}

bool EncodeIndexed(const u8* indices, u32 width, u32 height, u32 format, void* out) {
  u8* dst = static_cast<u8*>(out);
  Layout l;
  if (format != GX_TF_C4 && format != GX_TF_C8) return false;
  // The result needs no test, as both formats let through above have a layout.
  LayoutOf(format, &l);
  std::memset(dst, 0, TexImageSize(width, height, format));
  ForEachTexel(width, height, l, [&](u32 x, u32 y, u32 base, u32 i) {
    // C4 keeps only the low four bits of an index, so 0x1A is stored as 0xA.
    const u8 index = indices[y * width + x];
    u8* t = dst + base;
    if (format == GX_TF_C8)
      t[i] = index;
    else
      t[i / 2] = static_cast<u8>(t[i / 2] | (i & 1 ? index & 15 : (index & 15) << 4));
  });
  return true;
}

}  // namespace gx
