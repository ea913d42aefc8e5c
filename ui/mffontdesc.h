// The "font" descriptor: a font's name, its texture and the rectangles of up
// to 320 glyphs, read from descriptor text rows
//
//   <font name="font_ingame" texture="font_ingame_tex">
//     <char id="65" st="left right top bottom"/>   (texels, right and bottom inclusive)
//   </font>
//
// and turned into texture coordinates once the texture has loaded. The game
// root registers the type and builds the font sets from the records.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"
#include "render/fontset.h"

struct TexRom;
struct XML;

constexpr u32 MFFONTDESC_NAME_SIZE = 256;

// Stored whole and big-endian in a binary descriptor file, as in memory.
struct MFFontDesc {
  char name[MFFONTDESC_NAME_SIZE];  // as written
  be_u32 textureId;                 // name id of the texture's name
  be_ref<TexRom> texture;           // 0 in a file; set by MFFontDesc_Fixup
  u8 reserved[8];                   // 0 in a file; [0] marks a fixed record
  MyBitmapST glyphs[FONT_NUM_GLYPHS];  // texels as read, texture coordinates after the fix-up
};
static_assert(sizeof(MFFontDesc) == 6672 && offsetof(MFFontDesc, textureId) == 256 &&
              offsetof(MFFontDesc, glyphs) == 272);

// Reads a record from its opening row on; returns the name id of its name.
// At most 320 "char" rows are kept; others are passed over with a message.
int MFFontDesc_ParseXML(XML* xml, void* record);
// Finds the texture and turns the glyph rectangles into texture coordinates.
// A font whose texture is not loaded keeps no texture (with a message naming
// both) and must be skipped; a record already fixed over the same texture is
// left as it is.
void MFFontDesc_Fixup(void* record);
// The fix-up with the texture found: the rectangles over its size. A texture
// without a size is refused like a missing one.
void MFFontDesc_FixupWith(MFFontDesc* font, TexRom* texture);
// Binary records are big-endian already: nothing to change.
void MFFontDesc_FlipEndian(void* record);
// True once the fix-up has found the font's texture.
bool MFFontDesc_IsReady(const MFFontDesc* font);
// The font set of a fixed font (the layer's texture name is its texture's id)
// with the button font as its second page when that one is fixed too; null
// when the font is not, with a message, or when memory is out.
Fontset* MFFontDesc_NewFontset(const MFFontDesc* font, const MFFontDesc* buttons);
