// A texture record as a dataset or a stream entry would hand it over: checked,
// and when it passes, read as the drawing layer reads it (level 0 and the
// further levels the layer draws decoded in the format GX draws them in, the
// palette of a palettised image, the levels within the record), registered
// and removed again, and its palette copied. The record lies in a buffer of
// exactly its size, so a read past it is reported.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "host/gx/gxenum.h"
#include "host/gx/texcodec.h"
#include "render/core/texrom.h"
#include "tests/render/quietlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  StartQuietDrawingLayer();
  if (size > 0x400000) return 0;
  std::vector<u8> bytes(data, data + size);
  auto* texture = reinterpret_cast<TexRom*>(bytes.data());
  if (TexRom_Check(texture, static_cast<u32>(size)) != nullptr) return 0;
  if (texture->flags & TEXROM_FLAG_RESIDENT) return 0;

  // The levels inside the record: level 0 and the further levels' bytes.
  const u8* end = bytes.data() + TEXROM_HEADER_SIZE + TexRom_MipMapSizeofLevel(texture, 0) + texture->mipBytes;
  u32 sum = 0;
  for (u32 level = 0; level < 16; ++level) {
    const u8* at = TexRom_MipMapImage(texture, level);
    const u32 length = TexRom_MipMapSizeofLevel(texture, level);
    if (at + length > end) break;
    for (u32 i = 0; i < length; ++i) sum += at[i];
  }

  const u32 w = texture->width, h = texture->height;
  const u32 format = TexRom_DrawnFormat(texture->format);
  gx::Palette palette;
  if (TexRom_IsPalettized(texture->format)) palette = {TexRom_Palette(texture), 2 * TEXROM_PALETTE_ENTRIES, GX_TL_IA8};
  std::vector<u8> rgba(static_cast<size_t>(w) * h * 4);
  gx::DecodeTexture(TexRom_MipMapImage(texture, 0), w, h, format, palette, rgba.data());
  // The further levels the layer is told of, read as the host's renderer
  // reads them: one after the other from level 0, in whole tiles.
  const u8* level = TexRom_MipMapImage(texture, 0) + gx::TexImageSize(w, h, format);
  for (u32 l = 1; l <= TexRom_DrawnMipLevels(texture); ++l) {
    const u32 lw = std::max(w >> l, 1u), lh = std::max(h >> l, 1u);
    gx::DecodeTexture(level, lw, lh, format, palette, rgba.data());
    level += gx::TexImageSize(lw, lh, format);
  }

  const u32 name = 0x7E40000 | (sum & 0xFF);
  GL_AddTexRom(texture, name);
  GL_RemoveTex(texture, name);
  if (TexRom_IsPalettized(texture->format))
    TexRom_Palettized_CopyPalette(texture, texture, static_cast<s8>(bytes[size - 1]), bytes[size - 2] * 2);
  return 0;
}
