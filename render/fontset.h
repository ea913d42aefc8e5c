// Bitmap fonts. A font page is a texture holding up to 320 glyphs, each with
// its rectangle in texture coordinates; a font set pairs a text page with an
// optional second page of button symbols (character codes 1 to 4 and 16 to
// 29). The database keeps font sets by name id and deletes them with their
// load group.
#pragma once

#include "host/bigendian.h"
#include "host/gx/gx.h"
#include "host/types.h"

struct HashTab;
struct TexRom;

constexpr u32 FONT_NUM_GLYPHS = 320;
constexpr f32 FONTSET_LINE_FACTOR = 1.05f;

// One glyph's metrics as the font loader builds them: its character code and
// its rectangle in texture coordinates. Entry 0 also gives the page's line
// height. Big-endian: the records of a loaded font descriptor are used as
// they lie.
struct MyBitmapST {
  be_u32 code;
  be_f32 s0, t0, s1, t1;
};
static_assert(sizeof(MyBitmapST) == 20);

constexpr u32 FONTPAGE_OWNS_WIDTHS = 0x1;

// A glyph's two triangles as texture coordinates: (s0, t0), (s0, t1),
// (s1, t0), (s0, t1), (s1, t1), (s1, t0). Big-endian, as GX reads arrays.
struct FontGlyphST {
  GXTexCoord2 corner[6];
};
static_assert(sizeof(FontGlyphST) == 48);

struct alignas(16) FontPage {
  u32 flags;         // FONTPAGE_OWNS_WIDTHS
  u32 user;          // 0 from font sets
  u32 textureName;   // the layer's texture name of the page
  TexRom* texture;
  f32* widths;       // FONT_NUM_GLYPHS glyph widths in texels
  s32 gridWidth;     // 1
  s32 gridHeight;    // texels of glyph 0's height: the line height
  FontGlyphST* glyphST;  // glyphs' texture coordinates, inside the page
  HashTab* codes;    // character code -> glyph index
  const MyBitmapST* metrics;
  FontGlyphST glyphTable[FONT_NUM_GLYPHS];
};

struct Fontset {
  u32 nameId;        // CRC-32 of its name; the database finds it by this id
  f32 lineFactor;    // 1.05
  FontPage* page0;   // text
  FontPage* page1;   // button symbols, or null
};

// What drawing needs of one character.
struct CharInfo {
  u32 textureName;
  f32 gridWidth;
  f32 advance;             // grid width x glyph width
  const FontGlyphST* st;   // the glyph's texture coordinates
};

// A texel edge of a glyph rectangle as a texture coordinate over size texels,
// in steps of 1/1024 rounded towards 0: (trunc(texel) << 10) / size / 1024.
// Left and top edges pass their texel, right and bottom ones their inclusive
// texel plus one; an edge outside 0..size is held to it. 0 for a size of 0.
f32 Font_TexelToST(f32 texel, u32 size);

// A page from FONT_NUM_GLYPHS metrics entries over a texture of the given
// size; null when out of memory (nothing is then kept). Coordinates outside
// 0..1 are held to it.
FontPage* FontPage_New2(u32 user, TexRom* texture, u32 textureName, const MyBitmapST* metrics);
void FontPage_Delete(FontPage* page);
// A code missing from the page gives glyph 0.
const FontGlyphST* FontPage_CharST(const FontPage* page, u32 code);
f32 FontPage_SpaceX(const FontPage* page, u32 code);
s32 FontPage_GridW(const FontPage* page);
s32 FontPage_GridH(const FontPage* page);

// True for the codes drawn from a font set's second page.
bool Fontset_IsButtonCode(u32 code);

// A font set named `name` with page 0 built; null when out of memory.
Fontset* Fontset_New2(const char* name, TexRom* texture, int textureName, const MyBitmapST* metrics);
// Builds page 1 (nothing for a null font set).
void Fontset_SetPage1(Fontset* fontset, TexRom* texture, int textureName, const MyBitmapST* metrics);
// Deletes the set with its pages (each set builds its own page 1).
void Fontset_Delete(Fontset* fontset);
// Page 0 for 0, else page 1.
FontPage* Fontset_GetPage(const Fontset* fontset, int i);
// Button codes come from page 1 when the set has one, every other code (and
// every code of a set without page 1) from page 0.
void Fontset_GetChar(const Fontset* fontset, int code, CharInfo* out);
// Grid width x glyph width, always measured on page 0.
f32 Fontset_CharW(const Fontset* fontset, int code);

// Lets the database find font sets by name id and delete them with their
// entries (installed at start-up).
void Fontset_InstallDatabaseHooks();
