// Writes fonts from a TrueType font (rasterised with stb_truetype): the font
// texture, the glyph rectangles as the rows of a "font" descriptor, and the
// glyph metrics a font page is built from.
//
// A font is a list of glyphs, each a character code of the font (the byte a
// text holds, or a button code) and the characters drawn for it: one
// character for letters, several side by side for a symbol such as "L1".
// Glyphs are packed in rows into a texture 256 texels wide, white with the
// coverage as alpha (IA8); every glyph's rectangle is its advance wide and a
// line high, so the first glyph's height is the font's line height. Glyph 0
// should be the fallback that codes missing from the font show.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "render/fontset.h"
#include "tools/discwriter/texromwriter.h"

namespace discwriter {

struct FontGlyphSource {
  u32 code = 0;            // character code of the font
  std::u32string drawn;    // characters drawn for it; empty: a hollow box
};

struct FontSource {
  std::string ttfPath;
  f32 pixelHeight = 24.0f;          // the line height the font is scaled to
  std::vector<FontGlyphSource> glyphs;  // at most FONT_NUM_GLYPHS
};

// A glyph's rectangle in texels; right and bottom are inclusive.
struct FontGlyphRect {
  u32 code = 0;
  s32 left = 0, top = 0, right = 0, bottom = 0;
};

struct FontBitmap {
  Image image;                       // RGBA8, white with coverage in alpha
  std::vector<FontGlyphRect> glyphs;
};

// False with *error when the font does not read or the glyphs do not fit.
bool RasteriseFont(const FontSource& source, FontBitmap* out, std::string* error);

// The texture record (IA8) of a font.
std::vector<u8> FontTexRomBytes(const FontBitmap& font, std::string* error = nullptr);

// The "font" descriptor of a font as descriptor text rows: its name, its
// texture's name and a "char" row per glyph.
std::string FontDescriptorText(const std::string& name, const std::string& texture, const FontBitmap& font);

// FONT_NUM_GLYPHS metrics entries (the unused ones 0) in texture coordinates,
// as a loaded font descriptor holds them after its fix-up.
std::vector<MyBitmapST> FontMetrics(const FontBitmap& font);

// Glyph lists: glyph 0 a fallback box (code 0x7F), then the printable
// characters of Latin-1 (0x20 to 0x7E, 0xA0 to 0xFF).
std::vector<FontGlyphSource> Latin1FontGlyphs();
// The same codes for a Greek page: the bytes of the ISO 8859-7 code page.
std::vector<FontGlyphSource> GreekFontGlyphs();
// The kana page the on-screen keyboard's kana texts are drawn with: such a
// text holds the low byte of each kana's code point, so byte b draws
// U+3000 + b: the hiragana (0x41 to 0x96), the sound marks (0x9B, 0x9C), the
// katakana (0xA1 to 0xFA), the middle dot and the long vowel mark (0xFB,
// 0xFC) and the punctuation (0x01, 0x02, 0x0C, 0x0D); 0x20 is a space.
std::vector<FontGlyphSource> KanaFontGlyphs();
// Button symbols for codes 1 to 4 and 16 to 29 (cross, square, triangle,
// circle, eight arrows, off, on, L1, L2, R1, R2), after a fallback glyph 0.
std::vector<FontGlyphSource> ButtonFontGlyphs();

// The TrueType font the project's fonts are made from (fonts-dejavu-core).
std::string DefaultFontPath();
// The TrueType font the kana page is made from (fonts-vlgothic).
std::string KanaFontPath();

}  // namespace discwriter
