// The fonts of the game root job: the font sets built from the "font"
// descriptor records at start-up, the text of the developer list, and the
// console's ROM font of the disc-error screen.
#pragma once

#include "host/types.h"

// Builds the font sets "font_ingame" and "font_header" (each with the button
// glyphs of "font_button" as its page 1) and hands them to the text printer;
// "font_ingame" becomes its current font. A missing record leaves its font
// out.
void Game_InitFonts();

// Prints one line with the text printer's current font at (x, y) in screen
// units (0..640 across, 0..480 up) in the colour, with the printer's
// alignment flags.
void Game_PrintText(f32 x, f32 y, const f32 (&rgba)[4], u32 flags, const char* text);

// The ROM font of the disc-error screen: loaded when the screen comes up,
// freed when it goes.
void Game_LoadROMFont();
void Game_FreeROMFont();
// Draws Latin-1 text with the ROM font at (x, y) in screen pixels from the
// bottom left (y up), wrapped at `width` pixels.
void Game_DrawROMText(int x, int y, int width, const char* text);
