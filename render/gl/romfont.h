// Text in the system font, drawn straight through GX for screens that must
// work when the game's own fonts may be missing (the disc-error screens). The
// layer's cached GX state is not updated by it: the caller re-establishes it
// afterwards (wiigl_HomeMenu_Reset).
//
// Positions are pixels of a screen with its origin at the bottom left, y up.
#pragma once

#include "host/osfont.h"
#include "host/types.h"

extern OSFontHeader* gpFontData;  // null while no font is loaded
extern s16 gFontSize;             // drawn cell width in 1/16 pixel
extern s16 gFontSpace;            // gap after each character in 1/16 pixel (-16: one pixel of overlap)
extern void* gpLastSheet;         // sheet last set up, so that GX is set up once per sheet

// Loads the system font into MEM2 (32-byte aligned, sized by the encoding);
// nothing when it is loaded already or when the heap has no room.
void InitROMFont();
void FreeROMFont();
// Draws text at pixel (x, y) and depth z, at most maxLen bytes, starting a
// new line at a newline or before a character that would pass width pixels.
// Returns the width in pixels of the last line, rounded up; 0 without a font.
s32 ROMFontPutsEx(s16 x, s16 y, s16 z, const char* text, s16 width, int maxLen);
