// A small built-in 5 x 7 pixel font for the Home Button Menu's plain look (it
// needs no font files): capital letters, the Latin-1 letters with their marks
// (grave, acute, circumflex, tilde, diaeresis, ring, cedilla) and ß, digits,
// the space, the hyphen and the apostrophe. Small letters are drawn as
// capitals. Texts are UTF-8.
#pragma once

#include "host/types.h"

// True when the text is UTF-8 and the font has every character of it.
bool HomeMenuFont_CanDraw(const char* text);
// Width of text drawn at `pixel` units a font pixel (6 pixels a character).
f32 HomeMenuFont_Width(const char* text, f32 pixel);
// Draws text with the lower-left corner of its letters at (x, y), y up, in
// the current colour, as quads of the graphics layer; marks stand up to three
// pixels above the letters and a cedilla two under them. Characters it lacks
// are spaces; a text that is not UTF-8 is not drawn (HomeMenuFont_CanDraw
// tells beforehand).
void HomeMenuFont_Draw(const char* text, f32 x, f32 y, f32 z, f32 pixel);
