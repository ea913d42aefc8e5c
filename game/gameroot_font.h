// The fonts of the game: the "font" descriptor records made into font sets
// and handed to the text printer once the start-up files are in.
#pragma once

#include "host/types.h"

// The folded name id of "font", the font descriptor type's id.
extern const u32 kFontDescTypeId;

// Finds the textures of the "font" records loaded so far and turns their
// glyph rectangles into texture coordinates (the first 8 records).
void Game_FixupFonts();

// Builds the font sets "font_ingame" and "font_header" (each with the button
// glyphs of "font_button" as its page 1, when that record exists), registers
// them in the permanent load group and hands them to the text printer, with
// "font_ingame" current. A missing record leaves its font out: without
// "font_ingame" the printer has no current font and prints nothing. The kana
// page "font_kana", when the disc has it, is registered too but given no
// slot: the on-screen keyboard finds it by name.
void Game_InitFonts();
