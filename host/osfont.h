// The system font: the font every console carries, for screens that must
// draw text when the game's own fonts may be missing (disc errors).
//
// This host's system font is a sheet of glyphs rasterised at build time from
// a free TrueType font (tools/romfont). The image is one block, big-endian
// like every image the graphics processor reads: an OSFontHeader, a width
// table (one byte per glyph), a table of two-byte codes with their glyphs,
// and the glyph sheet (cells row by row, GX I8 texels). Glyph 0 is the
// fallback, a visible box drawn for every character the font lacks.
//
// Two encodings: ANSI reads one byte a character, 0x20 to 0xFF (Latin-1, with
// the Windows code page's punctuation at 0x80 to 0x9F); Shift-JIS reads a
// lead byte (0x81 to 0x9F, 0xE0 to 0xFC) with the byte after it as one
// character. Of the Japanese two-byte range the sheet holds the Greek and
// Cyrillic rows; other two-byte characters show the fallback glyph.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u16 OS_FONT_ENCODE_ANSI = 0;
constexpr u16 OS_FONT_ENCODE_SJIS = 1;

// Buffer sizes of OSInitFont by encoding.
constexpr u32 OS_FONT_SIZE_ANSI = 131360;
constexpr u32 OS_FONT_SIZE_SJIS = 1183488;
constexpr u32 OS_FONT_SIZE_OTHER = 1314848;

struct OSFontHeader {
  be_u16 fontType;     // OS_FONT_ENCODE_* the image was made for (both read it)
  be_u16 firstChar;    // first one-byte code of the sheet (0x20)
  be_u16 lastChar;     // last one-byte code (0xFF)
  be_u16 invalidChar;  // glyph shown for characters the font lacks (0)
  be_u16 ascent;       // pixels above the pen line
  be_u16 descent;      // pixels below it; ascent + descent = cell height
  be_u16 width;        // widest advance
  be_u16 leading;      // line spacing in pixels
  be_u16 cellWidth;
  be_u16 cellHeight;
  be_u32 sheetSize;    // bytes of the sheet image
  be_u16 sheetFormat;  // GX texture format of the sheet
  be_u16 sheetColumn;  // cells across
  be_u16 sheetRow;     // cells down
  be_u16 sheetWidth;   // texels
  be_u16 sheetHeight;
  be_u16 numGlyphs;
  be_u16 numCodes;     // entries of the two-byte code table
  be_u16 reserved;
  be_u32 widthTable;   // offsets from the header's start
  be_u32 codeTable;    // OSFontCode entries sorted by code
  be_u32 sheetImage;   // 32-byte aligned
  be_u32 imageSize;    // bytes of the whole image
};
static_assert(sizeof(OSFontHeader) == 56);

struct OSFontCode {
  be_u16 code;   // lead byte << 8 | second byte
  be_u16 glyph;
};

// The encoding of the console's font: Shift-JIS on a console set to Japanese,
// ANSI on every other.
u16 OSGetFontEncode();
// Puts the system font into buffer (32-byte aligned, at least the size that
// OSGetFontEncode chooses); returns 1, or 0 when the buffer is null.
int OSInitFont(OSFontHeader* buffer);
// Reads one character of string (one byte, or two for a Shift-JIS lead byte)
// with the font OSInitFont loaded: the sheet image, the texel position of the
// glyph's cell and its advance in pixels. Returns the text after the
// character; a lead byte followed by the terminator is read alone, so the
// terminator is never passed. Without a loaded font: *image null, width 0,
// and the text after the character.
const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width);

namespace host {
// The built-in font image (made at build time) and its size.
const u8* RomFontImage();
u32 RomFontImageSize();
// Sets the encoding OSGetFontEncode gives, for tests; -1 returns to the
// language's choice.
void SetFontEncodeOverride(int encode);
}  // namespace host
