// STANDIN for the text printer and the ROM font, which the renderer's text
// layer provides: until it does, the developer list and the disc-error
// screen are drawn with the Home Button Menu's built-in capitals, and the
// font descriptor records are not made into font sets.
#include "game/gameroot_font.h"

#include <cctype>
#include <string>

#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/homemenufont.h"

namespace {

constexpr u32 kAlignCentre = 16;
constexpr f32 kTextPixel = 1.6f;
constexpr f32 kROMPixel = 2.0f;
constexpr f32 kROMLineStep = 18.0f;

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

void Game_LoadROMFont() {}

void Game_FreeROMFont() {}

void Game_DrawROMText(int x, int y, int width, const char* text) {
  GL_PushOrtho();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // The ROM font's y runs down from the top of the picture; each line breaks
  // at a line feed or before the word that would pass the width.
  f32 lineY = 480.0f - static_cast<f32>(y);
  std::string line;
  const std::string all = Capitals(text);
  auto flush = [&] {
    HomeMenuFont_Draw(line.c_str(), static_cast<f32>(x), lineY, 0.0f, kROMPixel);
    lineY -= kROMLineStep;
    line.clear();
  };
  size_t at = 0;
  while (at < all.size()) {
    if (all[at] == '\n') {
      flush();
      ++at;
      continue;
    }
    const size_t end = all.find_first_of(" \n", at);
    const std::string word = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string joined = line.empty() ? word : line + " " + word;
    if (!line.empty() && HomeMenuFont_Width(joined.c_str(), kROMPixel) > static_cast<f32>(width)) {
      flush();
      line = word;
    } else {
      line = joined;
    }
    at = end == std::string::npos ? all.size() : (all[end] == ' ' ? end + 1 : end);
  }
  if (!line.empty()) flush();
  GL_PopOrtho();
}
