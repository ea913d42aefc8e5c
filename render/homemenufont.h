// A small built-in 5 x 7 pixel font of capital letters, digits and spaces,
// for the Home Button Menu's plain look (it needs no font files).
#pragma once

#include "host/types.h"

// Width of text drawn at `pixel` units a font pixel (6 pixels a character).
f32 HomeMenuFont_Width(const char* text, f32 pixel);
// Draws text with its lower-left corner at (x, y), y up, in the current
// colour, as quads of the graphics layer. Characters it lacks are spaces.
void HomeMenuFont_Draw(const char* text, f32 x, f32 y, f32 z, f32 pixel);
