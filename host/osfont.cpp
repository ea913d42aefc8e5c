/*
 * Copies the built-in font image into a caller's buffer, then finds the cell and width of one
 * character at a time in it. Only a pointer to that buffer is kept, so it must stay in place while
 * text is looked up.
 */
#include "host/osfont.h"

#include <cstring>

#include "host/sc.h"

namespace {

const OSFontHeader* sFont = nullptr;  // the font OSInitFont loaded last
int sEncodeOverride = -1;

bool IsLeadByte(u8 c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

const u8* Bytes(const OSFontHeader* font) { return reinterpret_cast<const u8*>(font); }

// The glyph of a two-byte code, by binary search of the sorted code table.
u32 TwoByteGlyph(const OSFontHeader* font, u16 code) {
  const auto* table = reinterpret_cast<const OSFontCode*>(Bytes(font) + font->codeTable.get());
  u32 lo = 0, hi = font->numCodes.get();
  // The code, if present, lies from lo up to but not including hi; an empty range gives the
  // fallback glyph.
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    const u16 c = table[mid].code.get();
    if (c == code) return table[mid].glyph.get();
    if (c < code) lo = mid + 1;
    else hi = mid;
  }
  return font->invalidChar.get();
}

}  // namespace

u16 OSGetFontEncode() {
  if (sEncodeOverride >= 0) return static_cast<u16>(sEncodeOverride);
  return SCGetLanguage() == SC_LANG_JAPANESE ? OS_FONT_ENCODE_SJIS : OS_FONT_ENCODE_ANSI;
}

int OSInitFont(OSFontHeader* buffer) {
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, host::RomFontImage(), host::RomFontImageSize());
  // Set after the copy, which would overwrite it. Lookups read this field, so a new language or
  // override counts only from the next load.
  buffer->fontType = OSGetFontEncode();
  sFont = buffer;
  return 1;
}

const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width) {
  const OSFontHeader* font = sFont;
  const auto* p = reinterpret_cast<const u8*>(string);
  u32 glyph = 0;
  bool twoByte = false;
  if (font != nullptr && font->fontType.get() == OS_FONT_ENCODE_SJIS && IsLeadByte(p[0]) && p[1] != 0) {
    glyph = TwoByteGlyph(font, static_cast<u16>(p[0] << 8 | p[1]));
    twoByte = true;
  } else if (font != nullptr) {
    const u32 c = p[0];
    // One-byte glyphs start at 1, after the fallback: with firstChar 0x20, 'A' (0x41) is glyph 34.
    glyph = (c >= font->firstChar.get() && c <= font->lastChar.get()) ? 1 + c - font->firstChar.get()
                                                                       : font->invalidChar.get();
  }
  const char* next = string + (twoByte ? 2 : 1);
  if (font == nullptr) {
    *image = nullptr;
    *x = *y = *width = 0;
    return next;
  }
  if (glyph >= font->numGlyphs.get()) glyph = font->invalidChar.get();
  // Cells run row by row: with 16 columns, glyph 34 lies in column 2 of row 2, counted from 0.
  const u32 columns = font->sheetColumn.get();
  *image = const_cast<u8*>(Bytes(font) + font->sheetImage.get());
  *x = static_cast<s32>((glyph % columns) * font->cellWidth.get());
  *y = static_cast<s32>((glyph / columns) * font->cellHeight.get());
  *width = Bytes(font)[font->widthTable.get() + glyph];
  return next;
}

namespace host {
void SetFontEncodeOverride(int encode) { sEncodeOverride = encode; }
}  // namespace host
