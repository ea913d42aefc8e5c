#include "render/homemenufont.h"

#include <cstring>

#include "render/gl/gl.h"

namespace {

// Rows from the top; bit 4 is the leftmost pixel.
constexpr u8 kLetters[26][7] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},
};
constexpr u8 kDigits[10][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},
    {30, 1, 1, 14, 1, 1, 30},     {2, 6, 10, 18, 31, 2, 2},  {31, 16, 30, 1, 1, 17, 14},
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},    {14, 17, 17, 14, 17, 17, 14},
    {14, 17, 17, 15, 1, 2, 12},
};

const u8* Glyph(char c) {
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  return nullptr;
}

}  // namespace

f32 HomeMenuFont_Width(const char* text, f32 pixel) {
  const size_t n = std::strlen(text);
  return n == 0 ? 0.0f : (static_cast<f32>(n) * 6.0f - 1.0f) * pixel;
}

void HomeMenuFont_Draw(const char* text, f32 x, f32 y, f32 z, f32 pixel) {
  glBegin(GX_QUADS);
  for (size_t i = 0; text[i] != '\0'; ++i) {
    const u8* glyph = Glyph(text[i]);
    if (glyph == nullptr) continue;
    const f32 left = x + static_cast<f32>(i) * 6.0f * pixel;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (!(glyph[row] & (16 >> col))) continue;
        const f32 x0 = left + static_cast<f32>(col) * pixel, y0 = y + static_cast<f32>(6 - row) * pixel;
        glVertex3f(x0, y0, z);
        glVertex3f(x0 + pixel, y0, z);
        glVertex3f(x0 + pixel, y0 + pixel, z);
        glVertex3f(x0, y0 + pixel, z);
      }
    }
  }
  glEnd();
}
