/*
 * Draws text with the console's built-in font. InitROMFont allocates and loads the font, after
 * which ROMFontPutsEx walks a string, wraps it to a width and draws one quad per glyph, and
 * FreeROMFont releases the font. Pen positions and metrics are in 1/16 pixel, y grows upwards, and
 * texture coordinates are whole texels. GX state is set up again only when a glyph lies on another
 * sheet than the last one.
 */
#include "render/gl/romfont.h"

#include <algorithm>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "render/gl/glstate.h"

OSFontHeader* gpFontData = nullptr;
// Width of a drawn cell in 1/16 pixel; metrics are scaled by gFontSize over the font's cell width.
s16 gFontSize = 0;
// Added to the pen after each glyph: -16 pulls glyphs one pixel closer together.
s16 gFontSpace = 0;
void* gpLastSheet = nullptr;

namespace {

u32 FontBufferSize(u16 encode) {
  if (encode == OS_FONT_ENCODE_SJIS) return OS_FONT_SIZE_SJIS;
  if (encode != OS_FONT_ENCODE_ANSI) return OS_FONT_SIZE_OTHER;
  return OS_FONT_SIZE_ANSI;
}

// A font metric scaled to the drawn cell, in 1/16 pixel.
s32 Scaled(u32 metric) { return static_cast<s32>(metric) * gFontSize / gpFontData->cellWidth.get(); }

// Sets the whole GX state for text by direct calls, updating nothing in __gl but the drawn flag,
// which is set even when the sheet is already loaded.
void LoadSheet(void* sheet, u32 map) {
  __gl.frameFlags |= GL_FRAME_DRAWN;
  if (sheet == gpLastSheet) return;
  gpLastSheet = sheet;
  GXSetCullMode(GX_CULL_NONE);
  const f32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  const GXRenderModeObj* mode = __gl.renderMode;
  const f32 width = mode != nullptr ? mode->fbWidth : 640.0f;
  const f32 height = mode != nullptr ? mode->efbHeight : 480.0f;
  GXSetViewport(0, 0, width, height, 0, 1);
  // Packed form: the type, then scale and offset for x, y and z. 0.003125 is 2 / 640, so x = 320
  // maps to 0 and x = 640 to 1, and y runs from 0 at the bottom to 480 at the top whatever the
  // render mode.
  const f32 projection[7] = {static_cast<f32>(GX_ORTHOGRAPHIC), 0.003125f, -1.0f, 2.0f / 480.0f, -1.0f, -0.0005f, -0.5f};
  GXSetProjectionv(projection);
  GXInvalidateTexAll();
  GXSetNumChans(0);
  GXSetNumTevStages(1);
  GXSetTevOp(0, GX_REPLACE);
  GXSetTevOrder(0, GX_TEXCOORD0, map, GX_COLOR_NULL);
  const u16 sheetWidth = gpFontData->sheetWidth.get(), sheetHeight = gpFontData->sheetHeight.get();
  GXTexObj texture;
  GXInitTexObj(&texture, sheet, sheetWidth, sheetHeight, gpFontData->sheetFormat.get(), GX_CLAMP, GX_CLAMP, 0);
  GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0, 0, 0, 0, 0, 0);
  GXLoadTexObj(&texture, map);
  // Turns texels into the 0 to 1 range: on a sheet 512 wide, s = 48 becomes 0.09375.
  const f32 scale[3][4] = {{1.0f / sheetWidth, 0, 0, 0}, {0, 1.0f / sheetHeight, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(scale, GX_TEXMTX0, GX_MTX2x4);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  GXSetZMode(1, GX_ALWAYS, 1);
  GXSetAlphaCompare(GX_ALWAYS, 0, 0, GX_ALWAYS, 0);
  // Source and destination are added, so black texels leave the background as it was.
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP);
  GXSetAlphaUpdate(0);
}

// Position in 1/16 pixel, s and t in texels. Coordinates are cut to 16 bits, which limits them to
// about 2047 pixels either way. The quad is a full cell wide even for narrow characters; only the
// pen advance differs.
void DrawFontChar(s32 x, s32 y, s32 z, s32 s, s32 t) {
  const s32 a = Scaled(gpFontData->ascent.get());
  const s32 d = Scaled(gpFontData->descent.get());
  const s16 cw = static_cast<s16>(gpFontData->cellWidth.get()), ch = static_cast<s16>(gpFontData->cellHeight.get());
  GXBegin(GX_QUADS, 0, 4);
  GXPosition3s16(static_cast<s16>(x), static_cast<s16>(y - a), static_cast<s16>(z));
  GXTexCoord2s16(static_cast<s16>(s), static_cast<s16>(t + ch));
  GXPosition3s16(static_cast<s16>(x + gFontSize), static_cast<s16>(y - a), static_cast<s16>(z));
  GXTexCoord2s16(static_cast<s16>(s + cw), static_cast<s16>(t + ch));
  GXPosition3s16(static_cast<s16>(x + gFontSize), static_cast<s16>(y + d), static_cast<s16>(z));
  GXTexCoord2s16(static_cast<s16>(s + cw), static_cast<s16>(t));
  GXPosition3s16(static_cast<s16>(x), static_cast<s16>(y + d), static_cast<s16>(z));
  GXTexCoord2s16(static_cast<s16>(s), static_cast<s16>(t));
  GXEnd();
}

// The pen advance of the character at p, in 1/16 pixel.
s32 Advance(const char* p) {
  void* sheet = nullptr;
  s32 s = 0, t = 0, charWidth = 0;
  OSGetFontTexture(p, &sheet, &s, &t, &charWidth);
  return charWidth * gFontSize / gpFontData->cellWidth.get();
}

// How far the pen moves over the word at p (up to a blank, a line break or
// the end), in 1/16 pixel, counted as the per-character wrap counts it.
s32 WordWidth(const char* p, const char* end) {
  s32 w = 0;
  while (p < end && *p != '\0' && *p != ' ' && *p != '\n') {
    void* sheet = nullptr;
    s32 s = 0, t = 0, charWidth = 0;
    p = OSGetFontTexture(p, &sheet, &s, &t, &charWidth);
    w += charWidth * gFontSize / gpFontData->cellWidth.get() + gFontSpace;
  }
  return w;
}

}  // namespace

// Does nothing once the font is loaded. If memory runs out, gpFontData stays null, ROMFontPutsEx
// draws nothing, and a later call tries again.
void InitROMFont() {
  if (gpFontData != nullptr) return;
  void* buffer = _Mem2_AllocAlign(FontBufferSize(OSGetFontEncode()), ALIGN_32);
  if (buffer == nullptr) return;
  gpFontData = static_cast<OSFontHeader*>(buffer);
  OSInitFont(gpFontData);
  // A cell 24 pixels wide gives 384, which draws the font at its own size.
  gFontSize = static_cast<s16>(gpFontData->cellWidth.get() * 16);
  gFontSpace = -16;
}

void FreeROMFont() {
  Mem_Free(gpFontData);
  gpFontData = nullptr;
  // Forgotten too, so that a sheet of a newly loaded font at the same address is not taken as
  // already set up.
  gpLastSheet = nullptr;
}

// Returns how far the pen stands along the last line, in pixels rounded up, not the widest line.
// maxLen counts bytes, and zero or less draws nothing.
s32 ROMFontPutsEx(s16 x, s16 y, s16 z, const char* text, s16 width, int maxLen) {
  if (gpFontData == nullptr || text == nullptr) return 0;
  // Other drawing may have changed GX since the last call, so the first glyph has to set the state
  // again.
  gpLastSheet = nullptr;
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 4);
  GXSetVtxAttrFmt(0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  const s32 lineStep = gpFontData->leading.get() * gFontSize / gpFontData->cellWidth.get();
  const s32 limit = width * 16;
  const char* const end = text + std::max(maxLen, 0);
  s32 penX = 0;
  s32 penY = y * 16;
  const char* p = text;
  while (p < end && *p != '\0') {
    if (*p == '\n') {
      penX = 0;
      penY -= lineStep;
      ++p;
      continue;
    }
    if (*p == ' ') {
      // A blank that would pass the edge ends the line and is not drawn.
      if (limit < Advance(p) + gFontSpace + penX) {
        penX = 0;
        penY -= lineStep;
        ++p;
        continue;
      }
    } else if (penX > 0 && (p == text || p[-1] == ' ') && limit < WordWidth(p, end) + penX) {
      // Lines break between words; only a word wider than a line breaks inside.
      penX = 0;
      penY -= lineStep;
    }
    void* sheet = nullptr;
    s32 s = 0, t = 0, charWidth = 0;
    p = OSGetFontTexture(p, &sheet, &s, &t, &charWidth);
    const s32 advance = charWidth * gFontSize / gpFontData->cellWidth.get();
    // Splits a word wider than the line. With width 100 the limit is 1600; glyphs advancing 192 -
    // 16 = 176 fit nine times, to 1584, and the tenth would reach 1760 and starts a new line.
    if (limit < advance + gFontSpace + penX) {
      penX = 0;
      penY -= lineStep;
    }
    LoadSheet(sheet, GX_TEXMAP0);
    DrawFontChar(x * 16 + penX, penY, z * 16, s, t);
    penX += advance + gFontSpace;
  }
  // A pen at 1584 returns 99, and one at 1585 returns 100.
  return (penX + 15) / 16;
}
