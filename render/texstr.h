// Text strings: a line-broken 8-bit string laid out and drawn in one font
// set, at a position, with alignment, scale and colour. A text string only
// points at its text and font set, which must outlive it.
//
// Escapes: a backslash and "n" break the line, a backslash and "t" is a tab
// of three spaces, a backslash and any other character is that character; a
// backslash at the end of the text ends it. Unless drawn case-sensitive,
// lower-case letters show their upper-case glyphs.
#pragma once

#include "host/types.h"

struct Fontset;

// Horizontal alignment, bits 0 to 3 (any other value centres).
constexpr u32 TEXSTR_ALIGN_LEFT = 0x1;
constexpr u32 TEXSTR_ALIGN_RIGHT = 0x2;
constexpr u32 TEXSTR_ALIGN_HMASK = 0xF;
// Vertical alignment, bits 4 to 7 (any other value centres).
constexpr u32 TEXSTR_ALIGN_TOP = 0x10;
constexpr u32 TEXSTR_ALIGN_BOTTOM = 0x20;
constexpr u32 TEXSTR_ALIGN_VMASK = 0xF0;

struct TexStr {
  u32 flags;          // TEXSTR_ALIGN_*
  f32 x, y, z;
  f32 scaleX, scaleY, scaleZ;  // the third is not used
  u8 colour[4];       // RGBA
  Fontset* fontset;
  const char* text;   // not owned
  f32 width, height;  // as TexStr_CalcSize measured them
};

// Centred both ways, scales 1, opaque white, width 0; null when out of memory.
TexStr* TexStr_New(Fontset* fontset, const char* text, f32 x, f32 y, f32 z);
void TexStr_Delete(TexStr* str);
// Measures the text with the given line height: the widest line and the
// line height times the number of lines. Nothing without text or font set.
void TexStr_CalcSize(TexStr* str, int lineHeight, int caseSensitive);
// A box on the screen (y up).
struct TexStrBox {
  f32 left, top, right, bottom;
};
// The box the text is drawn in, as TexStr_Render measures and places it;
// false (box untouched) for no text or no font set, which draw nothing.
bool TexStr_Bounds(TexStr* str, int caseSensitive, TexStrBox* box);
void TexStr_Render(TexStr* str, int caseSensitive);
// Draws the text; when maxWidth is positive, drawing stops after the first
// character that takes the pen more than maxWidth past the line's start.
void TexStr_RenderSJIS(TexStr* str, f32 maxWidth, int caseSensitive);
