// STANDIN for the text printer, which the interface provides: until it does,
// the developer list is drawn with the Home Button Menu's built-in capitals,
// and the font descriptor records are not made into font sets. The
// disc-error screen draws with the ROM font.
#include "game/gameroot_font.h"

#include <cctype>
#include <cstring>
#include <string>

#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/gl/romfont.h"
#include "render/homemenufont.h"

namespace {

constexpr u32 kAlignCentre = 16;
constexpr f32 kTextPixel = 1.6f;

std::string Capitals(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void Game_InitFonts() {}

void Game_PrintText(f32 x, f32 y, const f32 (&rgba)[4], u32 flags, const char* text) {
  const std::string shown = Capitals(text);
  if (flags & kAlignCentre) x -= HomeMenuFont_Width(shown.c_str(), kTextPixel) * 0.5f;
  glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
  HomeMenuFont_Draw(shown.c_str(), x, y, 0.0f, kTextPixel);
}

void Game_LoadROMFont() { InitROMFont(); }

void Game_FreeROMFont() { FreeROMFont(); }

void Game_DrawROMText(int x, int y, int width, const char* text) {
  ROMFontPutsEx(static_cast<s16>(x), static_cast<s16>(y), 0, text, static_cast<s16>(width),
                static_cast<int>(std::strlen(text)));
}
